#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "CoreTestSupport.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "d3dx9/d3dx9effect.h"
#include "fx/FXInclude.h"
#include "os/TestSupport.h"

// The include handler of effect compilation: included files from the
// archive or from plain files through the stream dispatcher, nested
// includes whose outer bytes stay valid, and missing files as errors.

namespace {

using Kabelwurm::DemoSys::CKWStreamDispatcher;
using ::testing::HasSubstr;
using vorlak::fx::D3DXInclude;

class FXIncludeTest : public RecordedCoreTest {
protected:
    void TearDown() override {
        Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        RecordedCoreTest::TearDown();
    }

    static CKWStreamDispatcher& Dispatcher() { return *CKWStreamDispatcher::Instance(); }

    void UseArchive(const std::vector<std::pair<std::string, std::string>>& members) {
        ServeFromArchive(members, m_archive);
    }

    // Compiles the source with the handler; the error text when it fails.
    HRESULT Compile(const std::string& source, D3DXInclude& include, std::string& errors) {
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* messages = nullptr;
        const HRESULT result = D3DXCreateEffect(m_core->m_pDevice, source.data(), static_cast<UINT>(source.size()),
                                                nullptr, &include, 0, nullptr, &effect, &messages);
        if (messages != nullptr) {
            errors = static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        if (effect != nullptr) {
            m_bHasTint = effect->GetParameterByName(nullptr, "Tint") != nullptr;
            m_bHasGain = effect->GetParameterByName(nullptr, "Gain") != nullptr;
            effect->Release();
        }
        return result;
    }

    std::vector<uint8_t> m_archive;
    bool m_bHasTint = false;
    bool m_bHasGain = false;
};

const char kIncludingEffect[] = "#include \"common.fxh\"\ntechnique T { pass P { ZEnable = true; } }\n";

TEST_F(FXIncludeTest, NestedIncludesFromTheArchiveCompileAndAreAllClosed) {
    UseArchive({{"common.fxh", "#include \"inner.fxh\"\nfloat4 Tint = {1, 0, 0, 1};\n"},
                {"inner.fxh", "float Gain = 2;\n"}});
    D3DXInclude include;
    std::string errors;
    ASSERT_EQ(Compile(kIncludingEffect, include, errors), S_OK) << errors;
    EXPECT_TRUE(m_bHasTint);
    EXPECT_TRUE(m_bHasGain);
    EXPECT_EQ(include.OpenCount(), 0u);
}

// The outer include's bytes stay valid while an inner one is open and after
// it closed; each close releases its own file.
TEST_F(FXIncludeTest, AnOuterIncludeKeepsItsBytesUntilItsOwnClose) {
    const std::string outer(4000, 'o');
    const std::string inner(3000, 'i');
    UseArchive({{"outer.fxh", outer}, {"inner.fxh", inner}});
    D3DXInclude include;
    const void* outerData = nullptr;
    const void* innerData = nullptr;
    UINT outerBytes = 0, innerBytes = 0;
    ASSERT_EQ(include.Open(D3DXINC_LOCAL, "outer.fxh", nullptr, &outerData, &outerBytes), S_OK);
    ASSERT_EQ(include.Open(D3DXINC_LOCAL, "inner.fxh", outerData, &innerData, &innerBytes), S_OK);
    ASSERT_EQ(outerBytes, outer.size());
    ASSERT_EQ(innerBytes, inner.size());
    EXPECT_EQ(std::string(static_cast<const char*>(outerData), outerBytes), outer);
    EXPECT_EQ(include.Close(innerData), S_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(outerData), outerBytes), outer);
    EXPECT_EQ(include.OpenCount(), 1u);
    // Data the handler did not hand out, or already closed.
    EXPECT_EQ(include.Close(innerData), E_FAIL);
    EXPECT_EQ(include.Close(outerData), S_OK);
    EXPECT_EQ(include.OpenCount(), 0u);
}

// A missing include is an error wherever the assets come from: null data,
// no bytes, a failure, and the compilation names the file.
TEST_F(FXIncludeTest, AMissingIncludeFailsInTheArchiveAndAsAPlainFile) {
    struct Case {
        const char* name;
        bool archive;
    };
    for (const Case& test : {Case{"archive", true}, Case{"plain files", false}}) {
        SCOPED_TRACE(test.name);
        plat::os::testing::TemporaryDirectory folder;
        if (test.archive)
            UseArchive({{"other.fxh", "float Gain = 1;\n"}});
        else
            Dispatcher().Init(nullptr, CKWStreamDispatcher::kPlainFiles, 0);
        const std::string missing = test.archive ? std::string("common.fxh") : folder / "common.fxh";
        D3DXInclude include;
        const void* data = reinterpret_cast<const void*>(1);
        UINT bytes = 7;
        EXPECT_EQ(include.Open(D3DXINC_LOCAL, missing.c_str(), nullptr, &data, &bytes), E_FAIL);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(bytes, 0u);
        EXPECT_EQ(include.OpenCount(), 0u);

        std::string errors;
        const std::string source = "#include \"" + missing + "\"\ntechnique T { pass P { } }\n";
        EXPECT_EQ(Compile(source, include, errors), E_FAIL);
        EXPECT_THAT(errors, HasSubstr("cannot open include file"));
    }
}

}  // namespace
