// Translates a DX9-style HLSL program at build time into the device's shader
// form, written as a C++ header that holds the blob:
//
//   fxtranslate SOURCE ENTRY PROFILE SYMBOL OUTPUT
//
// SOURCE is read as an effect file (globals with their register clauses,
// structures and functions; #include relative to its folder, a Windows
// absolute path falling back to its base name). A failure prints
// "file(line): error: text" and exits with 1, which fails the build.
#include <cstdio>
#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include "d3dx9/fx/FxError.h"
#include "d3dx9/fx/FxParser.h"
#include "d3dx9/fx/FxTranslator.h"

using namespace plat::d3dx9::fx;

namespace {

bool ReadFile(const std::string& path, std::string& content) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    content = text.str();
    return true;
}

// Includes from the source's folder.
class FolderInclude : public ID3DXInclude {
public:
    explicit FolderInclude(std::string folder) : m_folder(std::move(folder)) {}

    HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR fileName, const void*, const void** data, UINT* bytes) override {
        std::string name = fileName;
        std::string content;
        if (!ReadFile(m_folder + name, content)) {
            const size_t slash = name.find_last_of("/\\");
            if (slash == std::string::npos || !ReadFile(m_folder + name.substr(slash + 1), content)) return E_FAIL;
        }
        m_open.push_back(std::move(content));
        *data = m_open.back().data();
        *bytes = static_cast<UINT>(m_open.back().size());
        return S_OK;
    }

    HRESULT Close(const void* data) override {
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (it->data() == data) {
                m_open.erase(it);
                return S_OK;
            }
        return E_FAIL;
    }

private:
    std::string m_folder;
    std::list<std::string> m_open;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: fxtranslate SOURCE ENTRY PROFILE SYMBOL OUTPUT\n");
        return 2;
    }
    const std::string source = argv[1];
    std::string text;
    if (!ReadFile(source, text)) {
        std::fprintf(stderr, "%s(0): error: cannot read the file\n", source.c_str());
        return 1;
    }
    const size_t slash = source.find_last_of('/');
    FolderInclude include(slash == std::string::npos ? std::string() : source.substr(0, slash + 1));
    FxTranslatedShader translated;
    try {
        const FxEffect effect = ReadEffect(source, text, &include);
        FxShader shader;
        shader.kind = FxShader::Kind::Compile;
        shader.profile = argv[3];
        shader.entry = argv[2];
        shader.position = {source, 1};
        translated = TranslateShader(effect, shader, argv[2]);
    } catch (const FxError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::ostringstream header;
    header << "// Made by fxtranslate from " << source << " (" << argv[2] << ", " << argv[3] << ").\n"
           << "#pragma once\n\n#include <cstdint>\n\ninline constexpr std::uint32_t " << argv[4] << "[] = {";
    for (size_t i = 0; i < translated.blob.size(); ++i)
        header << (i % 8 ? " " : "\n    ") << "0x" << std::hex << translated.blob[i] << "u,";
    header << "\n};\n";
    std::ofstream output(argv[5], std::ios::binary | std::ios::trunc);
    output << header.str();
    if (!output.flush()) {
        std::fprintf(stderr, "%s(0): error: cannot write the output\n", argv[5]);
        return 1;
    }
    return 0;
}
