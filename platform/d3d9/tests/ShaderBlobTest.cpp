/*
 * Round-trips shader descriptions through BuildShaderBlob and ParseShaderBlob, and checks which
 * blobs the parser rejects. A blob starts with the version word and a magic word, records its own
 * size in bytes and ends with an end token, with the description in between. The refusal tests
 * start from one valid pixel description and break one field, or one word of the built blob, and
 * expect the parse to fail with an error message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "d3d9/ShaderBlob.h"

// The device's shader form: what a blob carries and which blobs the device
// refuses before compiling anything.

namespace {

using namespace plat::d3d9;

// A pixel shader of major version 3 that fills every part of the description, with ranges at the
// limits the device accepts: floats 200 to 223 end at c223, the single int register is i15, and
// the samplers sit at 0 and 15.
ShaderDesc PixelDesc() {
    ShaderDesc desc;
    desc.version = 0xFFFF0300;
    desc.inputs = {{D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_COLOR, 1}};
    desc.outputs = {{D3DDECLUSAGE_COLOR, 0}, {D3DDECLUSAGE_DEPTH, 0}};
    desc.floatRegisters = {{0, 10}, {200, 24}};
    desc.intRegisters = {{15, 1}};
    desc.boolRegisters = {{0, 16}};
    desc.samplers = {{0, kSampler2D}, {15, kSamplerCube}};
    desc.readsVPos = true;
    desc.source = "void _entry() { out_COLOR0 = ps_c[0]; }";
    return desc;
}

TEST(ShaderBlobTest, CarriesItsMetadataAndText) {
    const ShaderDesc desc = PixelDesc();
    const std::vector<DWORD> blob = BuildShaderBlob(desc);
    EXPECT_EQ(blob[0], 0xFFFF0300u);
    EXPECT_EQ(blob[1], kShaderMagic);
    // The size the blob records counts every word, from the version to the end token.
    EXPECT_EQ(ShaderBlobBytes(blob.data()), blob.size() * sizeof(DWORD));
    EXPECT_EQ(blob.back(), kShaderEndToken);

    ShaderDesc read;
    std::string error;
    ASSERT_TRUE(ParseShaderBlob(blob.data(), read, error)) << error;
    EXPECT_TRUE(read.IsPixelShader());
    EXPECT_EQ(read.MajorVersion(), 3u);
    ASSERT_EQ(read.inputs.size(), 2u);
    EXPECT_EQ(read.inputs[0].usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(read.inputs[0].index, 3);
    EXPECT_TRUE(read.Writes(D3DDECLUSAGE_DEPTH));
    ASSERT_EQ(read.floatRegisters.size(), 2u);
    EXPECT_EQ(read.floatRegisters[1].start, 200u);
    EXPECT_EQ(read.floatRegisters[1].count, 24u);
    EXPECT_EQ(read.intRegisters[0].start, 15u);
    EXPECT_EQ(read.boolRegisters[0].count, 16u);
    ASSERT_EQ(read.samplers.size(), 2u);
    EXPECT_EQ(read.samplers[1].registerIndex, 15u);
    EXPECT_EQ(read.samplers[1].type, kSamplerCube);
    EXPECT_TRUE(read.readsVPos);
    EXPECT_FALSE(read.readsVFace);
    EXPECT_EQ(read.source, desc.source);
}

// A table of named constants rides between the flags and the text; blobs
// without one stay as they were.
TEST(ShaderBlobTest, CarriesNamedConstants) {
    ShaderDesc desc = PixelDesc();
    // Size without a constant table, kept to show that the table adds words and to locate the
    // flags word further down.
    const size_t plainSize = BuildShaderBlob(desc).size();
    desc.constants = {{"Tint", 0, 3, 1, 1, 3, 1, 4, 0, {0x3F800000, 0, 0, 0x3F800000}},
                      {"Bands", 1, 15, 1, 0, 2, 1, 1, 0, {7}},
                      {"Long name of flags", 2, 4, 2, 0, 1, 1, 1, 2, {}}};
    const std::vector<DWORD> blob = BuildShaderBlob(desc);
    EXPECT_GT(blob.size(), plainSize);
    ShaderDesc read;
    std::string error;
    ASSERT_TRUE(ParseShaderBlob(blob.data(), read, error)) << error;
    ASSERT_EQ(read.constants.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ShaderConstant& a = desc.constants[i];
        const ShaderConstant& b = read.constants[i];
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.file, a.file);
        EXPECT_EQ(b.start, a.start);
        EXPECT_EQ(b.count, a.count);
        EXPECT_EQ(b.typeClass, a.typeClass);
        EXPECT_EQ(b.type, a.type);
        EXPECT_EQ(b.columns, a.columns);
        EXPECT_EQ(b.elements, a.elements);
        EXPECT_EQ(b.defaults, a.defaults);
    }
    EXPECT_EQ(read.source, desc.source);

    // Tables that claim more than the blob or the registers hold.
    const struct {
        const char* name;
        std::function<void(ShaderConstant&)> change;
    } cases[] = {
        {"registers past the file", [](ShaderConstant& c) { c.count = 300; }},
        {"unknown file", [](ShaderConstant& c) { c.file = 3; }},
        {"more elements than registers", [](ShaderConstant& c) { c.elements = 0x40000000; }},
        {"five columns", [](ShaderConstant& c) { c.columns = 5; }},
        {"no rows", [](ShaderConstant& c) { c.rows = 0; }},
    };
    for (const auto& c : cases) {
        ShaderDesc bad = desc;
        c.change(bad.constants[0]);
        // Each case alters only the first constant and builds the blob from it, so only the parse
        // decides whether the claim fits the registers.
        EXPECT_FALSE(ParseShaderBlob(BuildShaderBlob(bad).data(), read, error)) << c.name;
    }
    // Counts past the end of the blob: the first constant's default count
    // (past its two-word name and eight fields), the name's length, the
    // number of constants.
    // The flags come before the text, in a blob without the table too.
    const size_t flags = plainSize - 1 - (desc.source.size() + sizeof(DWORD)) / sizeof(DWORD) - 1;
    for (const auto& [what, word, value] : {std::tuple{"defaults", flags + 13, DWORD{0x1000}},
                                             std::tuple{"name", flags + 2, DWORD{0x30}},
                                             std::tuple{"constants", flags + 1, DWORD{0x100000}}}) {
        std::vector<DWORD> damaged = blob;
        // Guards the offsets: if the flags word were not where computed, the damage would land on
        // some other word and the failed parse would prove nothing.
        ASSERT_EQ(damaged[flags] & kShaderHasConstantTable, kShaderHasConstantTable) << what;
        damaged[word] = value;
        EXPECT_FALSE(ParseShaderBlob(damaged.data(), read, error)) << what;
    }
}

TEST(ShaderBlobTest, RefusesWhatTheDeviceCannotDeclare) {
    struct Case {
        const char* name;
        std::function<void(ShaderDesc&)> change;
    };
    // Each case starts from PixelDesc and breaks one rule. The vertex cases switch the version to
    // a vertex shader and first clear or replace what a vertex shader may not declare, so the
    // named field is the only fault.
    const Case cases[] = {
        {"unknown version", [](ShaderDesc& d) { d.version = 0x12340000; }},
        {"pixel floats past c223", [](ShaderDesc& d) { d.floatRegisters = {{220, 5}}; }},
        {"vertex floats past c255",
         [](ShaderDesc& d) {
             // Floats 250 to 256 run past c255, while the same range would already be too high for
             // a pixel shader; clearing the pixel inputs and samplers isolates the vertex limit.
             d.version = 0xFFFE0300;
             d.inputs = {};
             d.outputs = {{D3DDECLUSAGE_POSITION, 0}};
             d.samplers = {};
             d.floatRegisters = {{250, 7}};
         }},
        {"int past i15", [](ShaderDesc& d) { d.intRegisters = {{15, 2}}; }},
        {"pixel sampler 16", [](ShaderDesc& d) { d.samplers = {{16, kSampler2D}}; }},
        {"vertex sampler 4",
         [](ShaderDesc& d) {
             d.version = 0xFFFE0300;
             d.inputs = {};
             d.outputs = {{D3DDECLUSAGE_POSITION, 0}};
             d.samplers = {{4, kSampler2D}};
         }},
        {"sampler of no type", [](ShaderDesc& d) { d.samplers = {{0, 0x08000000}}; }},
        {"pixel input POSITION", [](ShaderDesc& d) { d.inputs = {{D3DDECLUSAGE_POSITION, 0}}; }},
        {"pixel output COLOR4", [](ShaderDesc& d) { d.outputs = {{D3DDECLUSAGE_COLOR, 4}}; }},
        {"vertex output TEXCOORD8",
         [](ShaderDesc& d) {
             d.version = 0xFFFE0300;
             d.inputs = {};
             d.samplers = {};
             d.outputs = {{D3DDECLUSAGE_TEXCOORD, 8}};
         }},
    };
    for (const Case& c : cases) {
        ShaderDesc desc = PixelDesc();
        c.change(desc);
        ShaderDesc read;
        std::string error;
        EXPECT_FALSE(ParseShaderBlob(BuildShaderBlob(desc).data(), read, error)) << c.name;
        // A refusal must also say why.
        EXPECT_FALSE(error.empty()) << c.name;
    }

    // Damage to the frame of a good blob.
    const std::vector<DWORD> good = BuildShaderBlob(PixelDesc());
    struct Damage {
        const char* name;
        size_t word;
        DWORD value;
    };
    // Word 2 holds the byte size: one less than the good size is not a multiple of four, and eight
    // words is far smaller than this blob's contents. The last word is the end token, so zeroing
    // it leaves the blob unterminated.
    for (const Damage& d : {Damage{"magic", 1, 0x4C534C48}, Damage{"size not in DWORDs", 2, good[2] - 1},
                            Damage{"size too small", 2, 8 * sizeof(DWORD)},
                            Damage{"end token", good.size() - 1, 0}}) {
        std::vector<DWORD> blob = good;
        blob[d.word] = d.value;
        ShaderDesc read;
        std::string error;
        EXPECT_FALSE(ParseShaderBlob(blob.data(), read, error)) << d.name;
    }
}

}  // namespace
