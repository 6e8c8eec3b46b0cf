/*
 * Writes and reads the GLSL shader blob that stands in for D3D bytecode. BuildShaderBlob lays out
 * a DWORD stream in this order: version, magic, total byte size, input and output semantics,
 * float, int and bool register ranges, samplers, a flags word, an optional constant table, the
 * NUL-terminated source padded to whole DWORDs, and an end token. ParseShaderBlob reads the same
 * order back through Reader, checking each count and range against the blob's own size and the
 * register limits. It then uses Semantics to check that every semantic has a GL place. The Put and
 * Take helpers must stay in matching order.
 */
#include "d3d9/ShaderBlob.h"

#include <cstring>

#include "d3d9/Semantics.h"

namespace plat::d3d9 {
namespace {

void PutSemantics(std::vector<DWORD>& blob, const std::vector<ShaderSemantic>& semantics) {
    // The count comes first, then one usage/index pair per semantic; TakeSemantics reads it back
    // the same way.
    blob.push_back(static_cast<DWORD>(semantics.size()));
    for (const ShaderSemantic& semantic : semantics) {
        blob.push_back(semantic.usage);
        blob.push_back(semantic.index);
    }
}

void PutRanges(std::vector<DWORD>& blob, const std::vector<RegisterRange>& ranges) {
    blob.push_back(static_cast<DWORD>(ranges.size()));
    for (const RegisterRange& range : ranges) {
        blob.push_back(range.start);
        blob.push_back(range.count);
    }
}

// Reads DWORDs inside the size the blob gives itself.
class Reader {
public:
    Reader(const DWORD* blob, size_t count) : m_blob(blob), m_count(count) {}

    bool Take(DWORD& value) {
        if (m_next >= m_count) return false;
        value = m_blob[m_next++];
        return true;
    }
    size_t Position() const { return m_next; }
    size_t Count() const { return m_count; }
    // Only Take checks bounds; At and Skip rely on callers having compared against Count() -
    // Position() first.
    const DWORD* At(size_t position) const { return m_blob + position; }
    void Skip(size_t count) { m_next += count; }

private:
    const DWORD* m_blob;
    size_t m_count;
    size_t m_next = 0;
};

bool TakeSemantics(Reader& reader, std::vector<ShaderSemantic>& semantics) {
    DWORD count;
    // The count cannot exceed the blob's DWORDs, a cheap bound before the loop. Each pair is still
    // bounds-checked by Take, and both values must fit the BYTE they are stored in.
    if (!reader.Take(count) || count > reader.Count()) return false;
    for (DWORD i = 0; i < count; ++i) {
        DWORD usage, index;
        if (!reader.Take(usage) || !reader.Take(index) || usage > 0xFF || index > 0xFF) return false;
        semantics.push_back({static_cast<BYTE>(usage), static_cast<BYTE>(index)});
    }
    return true;
}

bool TakeRanges(Reader& reader, UINT fileSize, std::vector<RegisterRange>& ranges) {
    DWORD count;
    if (!reader.Take(count) || count > reader.Count()) return false;
    for (DWORD i = 0; i < count; ++i) {
        DWORD start, length;
        // Checked as length > fileSize - start so that start + length cannot wrap. With fileSize
        // S, start S and length 0 pass, while start S - 1 with length 2 fails.
        if (!reader.Take(start) || !reader.Take(length) || start > fileSize || length > fileSize - start)
            return false;
        ranges.push_back({start, length});
    }
    return true;
}

// Every semantic must have a declared variable with a location (or a
// built-in) on its side of the stage.
bool SemanticsFit(const ShaderDesc& desc, std::string& error) {
    for (const ShaderSemantic& input : desc.inputs) {
        // Vertex inputs need an attribute location; pixel inputs need a varying.
        const bool fits = desc.IsVertexShader() ? VertexInputLocation(input.usage, input.index) != kNoLocation
                                                : VaryingLocation(input.usage, input.index) != kNoLocation;
        if (!fits) {
            error = "input semantic " + std::to_string(input.usage) + "/" + std::to_string(input.index) +
                    " has no place";
            return false;
        }
    }
    for (const ShaderSemantic& output : desc.outputs) {
        bool fits;
        // Vertex outputs may also be POSITION0 or PSIZE0, and pixel outputs DEPTH0. These have no
        // table location and are taken as built-ins.
        if (desc.IsVertexShader())
            fits = VaryingLocation(output.usage, output.index) != kNoLocation ||
                   ((output.usage == D3DDECLUSAGE_POSITION || output.usage == D3DDECLUSAGE_PSIZE) && output.index == 0);
        else
            fits = PixelOutputLocation(output.usage, output.index) != kNoLocation ||
                   (output.usage == D3DDECLUSAGE_DEPTH && output.index == 0);
        if (!fits) {
            error = "output semantic " + std::to_string(output.usage) + "/" + std::to_string(output.index) +
                    " has no place";
            return false;
        }
    }
    return true;
}

// Limits of a constant table: entries, name length in DWORDs, default
// components of one constant.
constexpr DWORD kMostConstants = 1024;
constexpr DWORD kLongestName = 64;
constexpr DWORD kMostDefaults = 4096;

void PutConstants(std::vector<DWORD>& blob, const std::vector<ShaderConstant>& constants) {
    blob.push_back(static_cast<DWORD>(constants.size()));
    for (const ShaderConstant& constant : constants) {
        // Rounds up while leaving room for at least one NUL. "abc" (3 bytes) takes (3 + 4) / 4 = 1
        // word and "abcd" takes 2, so TakeConstants always finds a terminator.
        const size_t nameWords = (constant.name.size() + sizeof(DWORD)) / sizeof(DWORD);
        blob.push_back(static_cast<DWORD>(nameWords));
        const size_t at = blob.size();
        // resize zero-fills, so the bytes after the name serve as its terminator and padding.
        blob.resize(at + nameWords, 0);
        std::memcpy(blob.data() + at, constant.name.data(), constant.name.size());
        // Eight fields in the fixed order that TakeConstants reads into fields[0..7].
        for (DWORD value : {constant.file, DWORD{constant.start}, DWORD{constant.count}, constant.typeClass, constant.type,
                            DWORD{constant.rows}, DWORD{constant.columns}, DWORD{constant.elements}})
            blob.push_back(value);
        blob.push_back(static_cast<DWORD>(constant.defaults.size()));
        blob.insert(blob.end(), constant.defaults.begin(), constant.defaults.end());
    }
}

bool TakeConstants(Reader& reader, bool vertex, std::vector<ShaderConstant>& constants) {
    DWORD count;
    if (!reader.Take(count) || count > kMostConstants) return false;
    for (DWORD i = 0; i < count; ++i) {
        ShaderConstant constant;
        DWORD nameWords;
        // The name must be one to kLongestName words long and lie wholly inside the blob before it
        // is scanned for its NUL.
        if (!reader.Take(nameWords) || nameWords == 0 || nameWords > kLongestName ||
            nameWords > reader.Count() - reader.Position())
            return false;
        const char* name = reinterpret_cast<const char*>(reader.At(reader.Position()));
        const void* end = std::memchr(name, '\0', nameWords * sizeof(DWORD));
        if (end == nullptr) return false;
        constant.name.assign(name, static_cast<const char*>(end));
        reader.Skip(nameWords);
        DWORD fields[8], defaults;
        for (DWORD& field : fields)
            if (!reader.Take(field)) return false;
        constant.file = fields[0];
        constant.start = fields[1];
        constant.count = fields[2];
        constant.typeClass = fields[3];
        constant.type = fields[4];
        constant.rows = fields[5];
        constant.columns = fields[6];
        constant.elements = fields[7];
        // File 0 is the float registers, sized per stage; 1 is integer and 2 is boolean. Any other
        // file is rejected just below.
        const UINT size = constant.file == 0 ? (vertex ? kVertexFloatRegisters : kPixelFloatRegisters)
                          : constant.file == 1 ? kIntRegisters
                                               : kBoolRegisters;
        // Every element takes a register at least, which bounds the value.
        if (constant.file > 2 || constant.start > size || constant.count > size - constant.start || constant.rows < 1 ||
            constant.rows > 4 || constant.columns < 1 || constant.columns > 4 || constant.elements > size || !reader.Take(defaults) || defaults > kMostDefaults ||
            defaults > reader.Count() - reader.Position())
            return false;
        // The default components are copied as raw DWORDs, after their count has been bounded by
        // kMostDefaults and by the words remaining.
        constant.defaults.assign(reader.At(reader.Position()), reader.At(reader.Position()) + defaults);
        reader.Skip(defaults);
        constants.push_back(std::move(constant));
    }
    return true;
}

}  // namespace

// Matches on usage alone, so an output with any index counts.
bool ShaderDesc::Writes(BYTE usage) const {
    for (const ShaderSemantic& output : outputs)
        if (output.usage == usage) return true;
    return false;
}

std::vector<DWORD> BuildShaderBlob(const ShaderDesc& desc) {
    // Word 2 holds the total byte size. It stays zero until the blob is complete and is filled in
    // at the end.
    std::vector<DWORD> blob = {desc.version, kShaderMagic, 0};
    PutSemantics(blob, desc.inputs);
    PutSemantics(blob, desc.outputs);
    PutRanges(blob, desc.floatRegisters);
    PutRanges(blob, desc.intRegisters);
    PutRanges(blob, desc.boolRegisters);
    blob.push_back(static_cast<DWORD>(desc.samplers.size()));
    for (const ShaderSampler& sampler : desc.samplers) {
        blob.push_back(sampler.registerIndex);
        blob.push_back(sampler.type);
    }
    DWORD flags = 0;
    if (desc.Writes(D3DDECLUSAGE_PSIZE)) flags |= kShaderWritesPointSize;
    if (desc.Writes(D3DDECLUSAGE_DEPTH)) flags |= kShaderWritesDepth;
    if (desc.readsVPos) flags |= kShaderReadsVPos;
    if (desc.readsVFace) flags |= kShaderReadsVFace;
    // The flag tells the parser whether a constant table follows; without constants nothing is
    // written for it.
    if (!desc.constants.empty()) flags |= kShaderHasConstantTable;
    blob.push_back(flags);
    if (!desc.constants.empty()) PutConstants(blob, desc.constants);
    const size_t textStart = blob.size();
    // One byte is added for the NUL before rounding up to whole DWORDs, so 4 source bytes take (4
    // + 1 + 3) / 4 = 2 words.
    const size_t textWords = (desc.source.size() + 1 + sizeof(DWORD) - 1) / sizeof(DWORD);
    blob.resize(textStart + textWords, 0);
    std::memcpy(blob.data() + textStart, desc.source.data(), desc.source.size());
    blob.push_back(kShaderEndToken);
    blob[2] = static_cast<DWORD>(blob.size() * sizeof(DWORD));
    return blob;
}

// Reads the byte size that BuildShaderBlob stored in word 2.
UINT ShaderBlobBytes(const DWORD* blob) { return blob[2]; }

bool ParseShaderBlob(const DWORD* blob, ShaderDesc& desc, std::string& error) {
    // Resetting first leaves nothing from an earlier parse behind; on failure desc may still hold
    // what was read before the error.
    desc = ShaderDesc{};
    if (blob == nullptr || blob[1] != kShaderMagic) {
        error = "not a GLSL shader blob";
        return false;
    }
    const DWORD bytes = blob[2];
    // Twelve DWORDs is the smallest layout: three header words, five list counts, the sampler
    // count, flags, one text word and the end token.
    if (bytes % sizeof(DWORD) != 0 || bytes < 12 * sizeof(DWORD)) {
        error = "bad blob size";
        return false;
    }
    Reader reader(blob, bytes / sizeof(DWORD));
    reader.Skip(3);
    desc.version = blob[0];
    const bool vertex = desc.IsVertexShader();
    // A texture shader version is also accepted. Since it is not a vertex shader, it gets the
    // pixel register and sampler limits.
    if (!vertex && !desc.IsPixelShader() && desc.version != kTextureShaderVersion) {
        error = "unknown version token";
        return false;
    }
    const UINT floats = vertex ? kVertexFloatRegisters : kPixelFloatRegisters;
    DWORD samplerCount = 0, flags = 0;
    bool ok = TakeSemantics(reader, desc.inputs) && TakeSemantics(reader, desc.outputs) &&
              TakeRanges(reader, floats, desc.floatRegisters) && TakeRanges(reader, kIntRegisters, desc.intRegisters) &&
              TakeRanges(reader, kBoolRegisters, desc.boolRegisters) && reader.Take(samplerCount) &&
              samplerCount <= reader.Count();
    for (DWORD i = 0; ok && i < samplerCount; ++i) {
        ShaderSampler sampler;
        ok = reader.Take(sampler.registerIndex) && reader.Take(sampler.type) &&
             sampler.registerIndex < (vertex ? kVertexSamplers : kPixelSamplers) &&
             (sampler.type == kSampler2D || sampler.type == kSamplerCube || sampler.type == kSamplerVolume);
        desc.samplers.push_back(sampler);
    }
    // The last check leaves at least one word for the source before the final word, which must be
    // the end token.
    ok = ok && reader.Take(flags) &&
         ((flags & kShaderHasConstantTable) == 0 || TakeConstants(reader, vertex, desc.constants)) &&
         reader.Position() < reader.Count() - 1;
    if (!ok) {
        error = "bad metadata";
        return false;
    }
    desc.readsVPos = (flags & kShaderReadsVPos) != 0;
    desc.readsVFace = (flags & kShaderReadsVFace) != 0;
    const char* text = reinterpret_cast<const char*>(reader.At(reader.Position()));
    // The source may fill every word up to the end token. memchr searches only those bytes, so a
    // source with no NUL among them is rejected.
    const size_t textBytes = (reader.Count() - 1 - reader.Position()) * sizeof(DWORD);
    const void* end = std::memchr(text, '\0', textBytes);
    if (end == nullptr || blob[reader.Count() - 1] != kShaderEndToken) {
        error = "source not terminated";
        return false;
    }
    desc.source.assign(text, static_cast<const char*>(end));
    // Semantic placement is checked last, once the text is known to be well formed.
    return SemanticsFit(desc, error);
}

}  // namespace plat::d3d9
