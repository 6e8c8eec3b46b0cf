#include <gmock/gmock.h>
#include <stb_image_write.h>

#include <cstring>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "Data/CKWException.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "RecordTestSupport.h"
#include "ShownMessageBoxes.h"
#include "TextureManagerTestSupport.h"
#include "fx/FXMaterial.h"
#include "resources/ShaderManager.h"
#include "resources/TextureManager.h"

// The effect material record: written and read back byte for byte, read
// into an effect that has since gained or lost parameters without touching
// what follows the record, and every length and size read within bounds.
// Also the texture parameters' file names and the procedural textures'
// annotations that cannot make a texture.

namespace {

using Kabelwurm::Data::CKWException;
using Kabelwurm::DemoSys::CKWStreamDispatcher;
using ::testing::HasSubstr;
using vorlak::fx::FXMaterial;
using vorlak::fx::FXParameter;
using vorlak::fx::FXParameterList;
using vorlak::fx::TextureFXParameter;

// A 2 x 2 grey PNG.
std::string Png() {
    std::string out;
    const unsigned char pixels[4] = {10, 20, 30, 40};
    stbi_write_png_to_func([](void* context, void* data,
                              int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
                           &out, 2, 2, 1, pixels, 0);
    return out;
}

const char kPixel[] =
    "float4 PS() : COLOR { return 0; }\ntechnique T { pass P { PixelShader = compile ps_2_0 PS(); } }\n";

// Three versions of one effect: the first has A, B and C, the second
// lost C, the third only has A.
const std::string kABC = std::string("float A = 1;\nfloat4 B = {1, 2, 3, 4};\nint C = 5;\n") + kPixel;
const std::string kAB = std::string("float A = 1;\nfloat4 B = {1, 2, 3, 4};\n") + kPixel;
const std::string kA = std::string("float A = 1;\n") + kPixel;
// One of each kind, with an array and a texture.
const std::string kAll = std::string(
                             "bool F = true;\nint I = -2;\nfloat S = 1;\nfloat4 V4 = {1, 2, 3, 4};\n"
                             "float3 V3 = {5, 6, 7};\nfloat2 V2 = {8, 9};\nfloat4 Arr[4];\ntexture Tex;\n") +
                         kPixel;

class FXMaterialRecordTest : public RecordedCoreTest {
protected:
    FXMaterialRecordTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    void SetUp() override {
        RecordedCoreTest::SetUp();
        Serve({});
    }
    void TearDown() override {
        RemoveAllTextures();
        CKWStreamDispatcher::Instance()->Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    // The effects above under their names, two texture files and the given
    // members.
    void Serve(std::vector<std::pair<std::string, std::string>> members) {
        for (auto [name, text] : std::vector<std::pair<std::string, std::string>>{{"abc.fx", kABC},
                                                                                  {"ab.fx", kAB},
                                                                                  {"a.fx", kA},
                                                                                  {"all.fx", kAll},
                                                                                  {"a.png", Png()},
                                                                                  {"wood.jpg", Png()}})
            members.emplace_back(name, text);
        ServeFromArchive(members, m_archive);
    }

    static FXParameter* Parameter(FXMaterial& material, const char* name) {
        FXParameterList* list = nullptr;
        material.GetParameters(&list);
        for (unsigned int i = 0; i < list->Size(); ++i)
            if (std::string((*list)[i]->GetName()) == name) return (*list)[i].Get();
        return nullptr;
    }
    static std::string Text(FXMaterial& material, const char* name) {
        return Parameter(material, name)->GetObj()->ToString();
    }

    static std::string Write(FXMaterial& material) {
        KeptOStream out;
        material.Serialize(&out, nullptr);
        return out.bytes;
    }

    // Reads the record into a new material; the bytes after it are left.
    std::unique_ptr<FXMaterial> ReadRecord(const std::string& bytes, std::string* rest = nullptr) {
        auto material = std::make_unique<FXMaterial>("");
        auto in = InputOf(bytes);
        material->Deserialize(in.get(), nullptr);
        if (rest != nullptr) {
            char buffer[64];
            const int count = in->Read(buffer, sizeof buffer);
            *rest = std::string(buffer, static_cast<size_t>(std::max(count, 0)));
        }
        return material;
    }

    std::vector<uint8_t> m_archive;
};

// The record of a float parameter 1.0 and a texture a.png: two counted
// strings, the count, then each entry's size and bytes.
TEST_F(FXMaterialRecordTest, WritesTheDocumentedLayout) {
    Serve({{"ft.fx", std::string("float S = 1;\ntexture Tex;\n") + kPixel}});
    FXMaterial material("wood");
    material.Load("ft.fx");
    Kabelwurm::Data::CKWString file("a.png");
    EXPECT_TRUE(static_cast<TextureFXParameter*>(Parameter(material, "Tex"))->SetValue(&file));
    const std::string expected = RecordBuilder()
                                     .Text("wood")
                                     .Text("ft.fx")
                                     .U8(2)
                                     .U8(0)
                                     .I32(4)
                                     .F32(1.0f)
                                     .I32(6)
                                     .Bytes(std::string("a.png\0", 6))
                                     .Get();
    EXPECT_EQ(Write(material), expected);
}

// Every kind round-trips byte for byte; an array parameter's entry is as
// long as the bytes written for it, so the entries after it read right.
TEST_F(FXMaterialRecordTest, EveryKindRoundTripsByteForByte) {
    FXMaterial material("all");
    material.Load("all.fx");
    Parameter(material, "F")->SetFromText("0");
    Parameter(material, "I")->SetFromText("17");
    Parameter(material, "S")->SetFromText("-2.5");
    Parameter(material, "V4")->SetFromText("0.5 1.5 2.5 3.5");
    Parameter(material, "V3")->SetFromText("-1 -2 -3");
    Parameter(material, "V2")->SetFromText("4 -4");
    Parameter(material, "Arr")->SetFromText("9 8 7 6");
    static_cast<TextureFXParameter*>(Parameter(material, "Tex"))->FileName() = "wood.jpg";
    const std::string bytes = Write(material);
    const std::string arrayEntry = RecordBuilder().I32(16).F32(9).F32(8).F32(7).F32(6).Get();
    EXPECT_NE(bytes.find(arrayEntry), std::string::npos);

    std::string rest;
    std::unique_ptr<FXMaterial> copy = ReadRecord(bytes + "NEXT", &rest);
    EXPECT_EQ(rest, "NEXT");
    EXPECT_EQ(copy->GetName(), "all");
    EXPECT_EQ(copy->GetFileName(), "all.fx");
    EXPECT_EQ(Write(*copy), bytes);
    for (const char* name : {"F", "I", "S", "V4", "V3", "V2", "Arr", "Tex"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(*copy, name), Text(material, name));
    }
    EXPECT_NE(static_cast<TextureFXParameter*>(Parameter(*copy, "Tex"))->GetTexture(), nullptr);
}

// A record written for an effect that has since gained or lost parameters
// sets what still matches and leaves the bytes after it in place.
TEST_F(FXMaterialRecordTest, ARecordForAnEffectWithOtherParametersReadsWhatStillMatches) {
    struct Case {
        const char* name;
        const char* written;
        const char* read;
        std::vector<std::pair<const char*, const char*>> values;
    };
    const Case cases[] = {
        {"lost a parameter", "abc.fx", "ab.fx", {{"A", "7."}, {"B", "0. 1. 0. 1."}}},
        {"gained parameters", "a.fx", "abc.fx", {{"A", "7."}, {"B", "1. 2. 3. 4."}, {"C", "5"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FXMaterial writer("m");
        writer.Load(test.written);
        Parameter(writer, "A")->SetFromText("7");
        if (FXParameter* b = Parameter(writer, "B")) b->SetFromText("0 1 0 1");
        if (FXParameter* c = Parameter(writer, "C")) c->SetFromText("-8");
        std::string record = Write(writer);
        // The record names the effect it was written for; read it into the
        // other version.
        const std::string from = RecordBuilder().Text(test.written).Get();
        const std::string to = RecordBuilder().Text(test.read).Get();
        record.replace(record.find(from), from.size(), to);
        std::string rest;
        std::unique_ptr<FXMaterial> material = ReadRecord(record + "TAIL", &rest);
        EXPECT_EQ(rest, "TAIL");
        for (const auto& [name, value] : test.values) EXPECT_EQ(Text(*material, name), value) << name;
    }
}

// Lengths and sizes read from the record are bounded; a short numeric entry
// reads as zeros beyond its bytes, and a text ends within its entry.
TEST_F(FXMaterialRecordTest, LengthsAndSizesAreReadWithinBounds) {
    const auto header = [](const std::string& name, const std::string& file) {
        return RecordBuilder().Text(name).Text(file).U8(1).U8(0);
    };
    struct Case {
        const char* name;
        std::string record;
        const char* error;  // null: reads
    };
    const std::string longName(1023, 'n');
    const Case cases[] = {
        {"name of 1023 bytes", header(longName, "a.fx").I32(4).F32(2).Get(), nullptr},
        {"name of 1024 bytes", header(std::string(1024, 'n'), "a.fx").Get(),
         "Encountered too long string during read of fxfile material"},
        {"negative name length", RecordBuilder().I32(-5).Get(),
         "Encountered too long string during read of fxfile material"},
        {"file length with the sign bit", RecordBuilder().Text("m").I32(INT32_MIN).Get(),
         "Encountered too long string during read of fxfile material"},
        {"entry of 1024 bytes", header("m", "a.fx").I32(1024).F32(3).Bytes(std::string(1020, 'x')).Get(), nullptr},
        {"entry of 1025 bytes", header("m", "a.fx").I32(1025).Bytes(std::string(1025, 'x')).Get(),
         "Error while deserializing fx material 'a.fx', parameter 'A': parameter size is too big!"},
        {"entry size with the sign bit", header("m", "a.fx").I32(-1).Get(),
         "Error while deserializing fx material 'a.fx', parameter 'A': parameter size is too big!"},
        {"entry cut short by the stream", header("m", "a.fx").I32(4).Bytes("ab").Get(), "Corrupt or truncated"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.error == nullptr) {
            std::unique_ptr<FXMaterial> material = ReadRecord(test.record);
            EXPECT_NE(Text(*material, "A"), "1.");
            continue;
        }
        try {
            ReadRecord(test.record);
            ADD_FAILURE() << "no exception";
        } catch (const CKWException& exception) {
            EXPECT_THAT(exception.GetMessage(), HasSubstr(test.error));
        }
    }

    // Two bytes of a float entry: the others are zero.
    const float half = 1.5f;
    std::string twoBytes(reinterpret_cast<const char*>(&half) + 2, 2);
    std::unique_ptr<FXMaterial> material = ReadRecord(header("m", "a.fx").I32(2).Bytes(twoBytes).Get());
    uint32_t low = 0;
    std::memcpy(&low, twoBytes.data(), 2);
    float expected = 0;
    std::memcpy(&expected, &low, 4);
    using FloatValue = Kabelwurm::Data::CKWObject<float, float>;
    EXPECT_EQ(static_cast<FloatValue*>(Parameter(*material, "A")->GetObj())->GetValue(), expected);
}

TEST_F(FXMaterialRecordTest, TextureEntriesTakeTheFileNamePart) {
    Serve({{"t.fx", std::string("texture Tex;\n") + kPixel}});
    const auto record = [](const std::string& entry) {
        return RecordBuilder()
            .Text("m")
            .Text("t.fx")
            .U8(1)
            .U8(0)
            .I32(static_cast<int32_t>(entry.size()))
            .Bytes(entry)
            .Get();
    };
    struct Case {
        const char* name;
        std::string entry;
        const char* file;
    };
    const Case cases[] = {
        {"only the zero byte", std::string(1, '\0'), ""},
        {"a path with its zero byte", std::string("maps\\wood.jpg\0", 14), "wood.jpg"},
        // No zero byte: the name ends with the entry.
        {"no zero byte", "wood.jpg", "wood.jpg"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::unique_ptr<FXMaterial> material = ReadRecord(record(test.entry));
        auto* texture = static_cast<TextureFXParameter*>(Parameter(*material, "Tex"));
        EXPECT_EQ(std::string(texture->FileName().GetText()), test.file);
        EXPECT_EQ(texture->GetTexture() != nullptr, std::string(test.file) != "");
    }
    // A texture the dispatcher cannot open throws out of the read.
    EXPECT_THROW(ReadRecord(record(std::string("gone.jpg\0", 9))), CKWException);
}

TEST_F(FXMaterialRecordTest, ALoadedMaterialRefusesARecordAndReadsNothing) {
    FXMaterial material("m");
    material.Load("a.fx");
    const std::string record = RecordBuilder().Text("x").Text("a.fx").Get();
    auto in = InputOf(record);
    try {
        material.Deserialize(in.get(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const CKWException& exception) {
        EXPECT_STREQ(exception.GetMessage(), "Cannot deserialize. The material is already loaded!");
    }
    char first[5] = {};
    EXPECT_EQ(in->Read(first, 5), 5);
    EXPECT_EQ(std::string(first, 5), record.substr(0, 5));
    EXPECT_EQ(material.GetName(), "m");
}

// A texture parameter loads its file through the texture manager; only the
// first use of a name makes the texture.
TEST_F(FXMaterialRecordTest, TextureParametersLoadByFileName) {
    FXMaterial material("m");
    material.Load("all.fx");
    auto* texture = static_cast<TextureFXParameter*>(Parameter(material, "Tex"));
    Kabelwurm::Data::CKWString name("a.png");
    EXPECT_TRUE(texture->SetValue(&name));
    EXPECT_FALSE(texture->SetValue(&name));
    ASSERT_NE(texture->GetTexture(), nullptr);
    material.ApplyParameters();
    IDirect3DBaseTexture9* bound = nullptr;
    ID3DXEffect* effect = material.GetEffect();
    ASSERT_EQ(effect->GetTexture(effect->GetParameterByName(nullptr, "Tex"), &bound), S_OK);
    EXPECT_EQ(bound, texture->GetTexture());
}

// Procedural textures whose annotations cannot make a texture fail with a
// clear message and leave the material loaded with the parameters found
// before; without a resource type the texture is an ordinary one.
TEST_F(FXMaterialRecordTest, ProceduralAnnotationsThatCannotMakeATextureFailCleanly) {
    const auto effect = [](const std::string& annotations) {
        return "float Before = 1;\ntexture Noise < string function = \"Fill\"; " + annotations +
               " >;\nfloat After = 2;\n"
               "float4 Fill(float2 p : POSITION, float2 s : PSIZE) : COLOR { return float4(p, s); }\n" +
               kPixel;
    };
    struct Case {
        const char* name;
        std::string annotations;
        const char* error;  // null: an ordinary texture
    };
    const char* refused =
        "[vorlak][fx][textureparameter]: unable to create scratch texture Fill for texture parameter Noise.";
    const Case cases[] = {
        {"no dimensions", "string ResourceType = \"2D\";",
         "[vorlak][fx][textureparameter]: No dimensions specified for scratch texture"},
        {"zero width", "string ResourceType = \"2D\"; float2 Dimensions = {0, 16};", refused},
        {"zero height", "string ResourceType = \"2D\"; float2 Dimensions = {16, 0.5};", refused},
        {"negative", "string ResourceType = \"2D\"; float2 Dimensions = {-16, 16};", refused},
        {"huge", "string ResourceType = \"2D\"; float2 Dimensions = {1e9, 16};", refused},
        {"huge cube", "string ResourceType = \"3D\"; float2 Dimensions = {70000, 1};",
         "[vorlak][fx][textureparameter]: unable to create scratch texture Fill for texture parameter Noise."},
        {"no resource type", "float2 Dimensions = {16, 16};", nullptr},
        {"other resource type", "string ResourceType = \"1D\"; float2 Dimensions = {16, 16};", nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Serve({{"p.fx", effect(test.annotations)}});
        FXMaterial material("m");
        std::string message;
        try {
            material.Load("p.fx");
        } catch (const CKWException& exception) {
            message = exception.GetMessage();
        }
        EXPECT_TRUE(material.IsLoaded());
        if (test.error == nullptr) {
            EXPECT_EQ(message, "");
            auto* texture = static_cast<TextureFXParameter*>(Parameter(material, "Noise"));
            ASSERT_NE(texture, nullptr);
            EXPECT_FALSE(texture->IsProcedural());
            EXPECT_EQ(texture->GetTexture(), nullptr);
            EXPECT_NE(Parameter(material, "After"), nullptr);
        } else {
            EXPECT_EQ(message, test.error);
            EXPECT_NE(Parameter(material, "Before"), nullptr);
            EXPECT_EQ(Parameter(material, "After"), nullptr);
        }
        EXPECT_FALSE(vorlak::TextureManager::Instance()->Contains("Fill"));
    }
}

// A texture function that the file does not hold, or one that does not
// compile, is shown in the program's message box with what the compiler
// said, if anything, at the line of the effect's file; the material loads
// with every parameter and the texture parameter stays an ordinary one
// without a texture.
TEST_F(FXMaterialRecordTest, ATextureFunctionThatDoesNotCompileIsShownAndTheMaterialLoads) {
    struct Case {
        const char* function;
        const char* said;  // in the box's text; empty: the text is empty
    };
    const Case cases[] = {{"NoSuchFunction", ""}, {"Broken", "p.fx(4): error: "}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.function);
        Serve({{"p.fx", std::string("float Before = 1;\ntexture Gen < string function = \"") + test.function +
                            "\"; string ResourceType = \"2D\"; float2 Dimensions = {64, 64}; >;\nfloat After = 2;\n"
                            "float4 Broken(float2 p : POSITION) : COLOR { return Unknown; }\n" +
                            kPixel}});
        const ShownMessageBoxes shown;
        FXMaterial material("m");
        material.Load("p.fx");
        EXPECT_TRUE(material.IsLoaded());
        EXPECT_NE(Parameter(material, "After"), nullptr);
        auto* texture = static_cast<TextureFXParameter*>(Parameter(material, "Gen"));
        ASSERT_NE(texture, nullptr);
        EXPECT_FALSE(texture->IsProcedural());
        EXPECT_EQ(texture->GetTexture(), nullptr);
        const std::vector<plat::ui::MessageBoxContent> boxes = shown.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Texture function");
        if (*test.said == '\0')
            EXPECT_EQ(boxes[0].text, "");
        else
            EXPECT_THAT(boxes[0].text, HasSubstr(test.said));
    }
}

}  // namespace
