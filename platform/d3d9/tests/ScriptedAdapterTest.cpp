/*
 * Checks that a platform built from a test's table of adapters stands behind Direct3DCreate9. The
 * factory reports the table's adapters, their modes filtered by format and kept in table order,
 * their descriptions, and device-type checks against each adapter's back-buffer formats. The
 * override is cleared right after creation, yet the later queries still answer from the table.
 */
#include <gmock/gmock.h>

#include <memory>

#include "D3DTest.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"

namespace {

// The recording factory answers from the table a test gives it.
TEST(ScriptedAdapterTest, AnswersFromTheTable) {
    using plat::d3d9::recording::DefaultAdapter;
    plat::d3d9::AdapterDesc first = DefaultAdapter(), second = DefaultAdapter();
    first.modes = {{800, 600, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
    second.description = "Second";
    second.modes = {{320, 200, 70, D3DFMT_R5G6B5}};
    second.backBufferFormats = {D3DFMT_R5G6B5};
    plat::d3d9::OverridePlatform(plat::d3d9::recording::MakePlatform(
        {first, second}, std::make_shared<plat::d3d9::recording::Recorder>()));
    Com<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    plat::d3d9::OverridePlatform(nullptr);
    ASSERT_NE(d3d.Get(), nullptr);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    // Adapter 0 lists three modes, but only two of them are X8R8G8B8; the R5G6B5 640x480 mode is
    // filtered out, leaving 800x600 first.
    const auto modes = AdapterModes(d3d.Get(), 0, D3DFMT_X8R8G8B8);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].RefreshRate, 75u) << "in the table's order";
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Description, "Second");
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // Adapter 1 lists only R5G6B5 back buffers, so an X8R8G8B8 display format is refused even
    // though the back buffer matches.
    EXPECT_EQ(d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Direct3DCreate9(31), nullptr) << "only version 32";
}

}  // namespace
