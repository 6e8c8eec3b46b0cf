#pragma once

#include <stdexcept>
#include <string>

namespace plat::d3dx9::fx {

// One line of the effect's messages: "file(line): kind: text", with
// unprintable bytes as \xNN.
std::string FxMessage(const std::string& file, int line, const char* kind, const std::string& text);

// A refusal of the effect front end; what() reads "file(line): error: text",
// the form the effect's error buffer carries, with unprintable bytes as \xNN.
class FxError : public std::runtime_error {
public:
    FxError(const std::string& file, int line, const std::string& text);

    const std::string& File() const { return m_file; }
    int Line() const { return m_line; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_file;
    int m_line;
    std::string m_text;
};

}  // namespace plat::d3dx9::fx
