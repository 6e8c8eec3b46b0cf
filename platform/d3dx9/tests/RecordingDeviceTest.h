#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "d3d9/Direct3D.h"
#include "d3d9/d3d9.h"
#include "d3d9/recording/RecordingPlatform.h"

// A test with a 64 x 64 windowed device of the recording platform, made
// before each test and released after it.
class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { MakeDevice(std::make_shared<plat::d3d9::recording::Recorder>()); }

    // Makes the device anew on a platform with the recorder; without one the
    // device keeps no record of its calls.
    void MakeDevice(std::shared_ptr<plat::d3d9::recording::Recorder> recorder) {
        ReleaseDevice();
        plat::d3d9::OverridePlatform(
            plat::d3d9::recording::MakePlatform({plat::d3d9::recording::DefaultAdapter()}, std::move(recorder)));
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.Windowed = TRUE;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x52, &parameters, &m_device), D3D_OK);
    }
    void TearDown() override {
        ReleaseDevice();
        plat::d3d9::OverridePlatform(nullptr);
    }

    void ReleaseDevice() {
        if (m_device != nullptr) m_device->Release();
        if (m_d3d != nullptr) m_d3d->Release();
        m_device = nullptr;
        m_d3d = nullptr;
    }

    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
};
