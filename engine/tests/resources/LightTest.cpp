/*
 * Checks the scene light against its defaults, its binary record and the recording device.
 * LightRecord builds one length-prefixed record that the read, round-trip, truncation and device
 * tests all start from, so its byte layout is what each of them checks. Reading keeps every field
 * except the ambient colour, which comes back as zero and is written back as zero. A cut or
 * oversized record throws before anything changes. The device test clears the recorder after
 * reading so that only the SetLight call is seen, then reads the light back from the device.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "CoreTestSupport.h"
#include "RecordTestSupport.h"
#include "ThrownMessage.h"
#include "resources/Light.h"

// Scene lights: their defaults, their record in scene files, and their
// Direct3D record reaching the device.

namespace {

using ::testing::ElementsAre;
using vorlak::Light;

// A light record with diffuse (1, 0.2, 0.4, 0.6), alpha first as the file
// holds it, and an ambient colour that reading drops.
RecordBuilder LightRecord(const std::string& name, int32_t type) {
    // The name goes first as a 4-byte length and its characters, then the light type as a 32-bit
    // integer.
    RecordBuilder record;
    record.Text(name).I32(type);
    // Read back, this diffuse is (r 0.2, g 0.4, b 0.6, a 1).
    record.F32(1).F32(0.2f).F32(0.4f).F32(0.6f);      // diffuse a, r, g, b
    record.F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f);   // specular
    // These four floats take up record space but never reach the light; after reading, all four
    // ambient components are zero.
    record.F32(1).F32(0.5f).F32(0.5f).F32(0.5f);      // ambient
    record.F32(1.5f).F32(-2).F32(30);                 // position
    record.F32(0).F32(-1).F32(0);                     // direction
    // Read back as Range 250, Falloff 2, Attenuation0 0.5, Attenuation2 0.125, Theta 0.3 and Phi
    // 0.6, so the seven floats follow the D3DLIGHT9 order, with 0.25 in Attenuation1.
    for (float value : {250.0f, 2.0f, 0.5f, 0.25f, 0.125f, 0.3f, 0.6f}) record.F32(value);
    return record;
}

TEST(LightTest, AFreshLightIsAnEnabledBlackPointLightAtTheOrigin) {
    Light light("Sun");
    EXPECT_EQ(light.m_CLight.Type, D3DLIGHT_POINT);
    for (const D3DCOLORVALUE* colour : {&light.m_CLight.Diffuse, &light.m_CLight.Specular, &light.m_CLight.Ambient}) {
        EXPECT_EQ(colour->r + colour->g + colour->b, 0.0f);
        EXPECT_EQ(colour->a, 1.0f);
    }
    EXPECT_EQ(light.m_CLight.Position.x + light.m_CLight.Position.y + light.m_CLight.Position.z, 0.0f);
    // A product of 1 rules out any zero component, so the default direction is not the zero
    // vector.
    EXPECT_EQ(light.m_CLight.Direction.x * light.m_CLight.Direction.y * light.m_CLight.Direction.z, 1.0f);
    EXPECT_EQ(light.m_CLight.Range, 1000000.0f);
    EXPECT_EQ(light.m_CLight.Falloff, 1.0f);
    EXPECT_EQ(light.m_CLight.Attenuation0, 1.0f);
    EXPECT_EQ(light.m_CLight.Attenuation1 + light.m_CLight.Attenuation2 + light.m_CLight.Theta + light.m_CLight.Phi,
              0.0f);
    EXPECT_TRUE(light.IsEnabled());
    EXPECT_EQ(std::string(light.GetDescription().GetText()), "Sun");
    EXPECT_EQ(std::string(light.GetType()->GetName().GetText()), "class vorlak::Light");
    EXPECT_EQ(light.GetAnimatable(), nullptr);
}

TEST(LightTest, ReadsItsRecordWithColoursAlphaFirstAndNoAmbient) {
    DiagnosticsCapture log;
    Light light("before");
    light.Deserialize(InputOf(LightRecord("Key light", D3DLIGHT_SPOT).Get()).get(), nullptr);
    const D3DLIGHT9& l = light.m_CLight;
    EXPECT_EQ(std::string(light.GetName().GetText()), "Key light");
    EXPECT_EQ(l.Type, D3DLIGHT_SPOT);
    EXPECT_EQ(l.Diffuse.r, 0.2f);
    EXPECT_EQ(l.Diffuse.g, 0.4f);
    EXPECT_EQ(l.Diffuse.b, 0.6f);
    EXPECT_EQ(l.Diffuse.a, 1.0f);
    EXPECT_EQ(l.Specular.r, 0.1f);
    EXPECT_EQ(l.Specular.a, 0.5f);
    EXPECT_EQ(l.Ambient.r + l.Ambient.g + l.Ambient.b + l.Ambient.a, 0.0f);
    EXPECT_EQ(l.Position.x, 1.5f);
    EXPECT_EQ(l.Position.z, 30.0f);
    EXPECT_EQ(l.Direction.y, -1.0f);
    EXPECT_EQ(l.Range, 250.0f);
    EXPECT_EQ(l.Falloff, 2.0f);
    EXPECT_EQ(l.Attenuation0, 0.5f);
    EXPECT_EQ(l.Attenuation2, 0.125f);
    EXPECT_EQ(l.Theta, 0.3f);
    EXPECT_EQ(l.Phi, 0.6f);
    // The debug line is matched exactly, including the number format and the trailing CR LF.
    EXPECT_EQ(log.Debug(), "[vorlak][light]: Read Light Key light with Position: XYZ(1.5, -2., 30.).\r\n");

    // Written back it is the record it came from, with the ambient it holds now.
    KeptOStream written;
    light.Serialize(&written, nullptr);
    std::string expected = LightRecord("Key light", D3DLIGHT_SPOT).Get();
    // The ambient starts after the name length (4), "Key light" (9), the type (4) and the diffuse
    // and specular colours (16 each), which gives byte 49.
    const size_t ambient = 4 + 9 + 4 + 2 * 16;
    ASSERT_EQ(written.bytes.size(), expected.size());
    // 104 is the type (4) plus 25 floats: three colours of four, position, direction and the seven
    // trailing values.
    EXPECT_EQ(written.bytes.size(), 4 + 9 + 104u);
    // The ambient held now is all zero, so only those 16 bytes differ from the record that was
    // read.
    expected.replace(ambient, 16, RecordBuilder().F32(0).F32(0).F32(0).F32(0).Get());
    EXPECT_EQ(written.bytes, expected);
}

TEST(LightTest, AShortRecordIsRefusedAndLeavesTheLightAsItWas) {
    const std::string whole = LightRecord("Fill", D3DLIGHT_POINT).Get();
    // The cuts fall inside the name length (0, 3), inside the name (10), in the middle, and one
    // byte before the end.
    for (size_t length : {size_t{0}, size_t{3}, size_t{10}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        Light light("Old");
        // A range that differs from the record, so any partial read before the throw would show.
        light.m_CLight.Range = 7.0f;
        auto input = InputOf(whole.substr(0, length));
        EXPECT_EQ(ThrownMessage([&] { light.Deserialize(input.get(), nullptr); }),
                  "Corrupt or truncated file 'light record'.");
        EXPECT_EQ(std::string(light.GetName().GetText()), "Old");
        EXPECT_EQ(light.m_CLight.Range, 7.0f);
    }
    // A name longer than anything a record may hold is refused before it is read.
    Light light("Old");
    // The length prefix claims almost 2 GB while nothing follows, so the length is refused before
    // any buffer is made for it.
    auto input = InputOf(RecordBuilder().I32(0x7FFFFFF0).Get());
    EXPECT_EQ(ThrownMessage([&] { light.Deserialize(input.get(), nullptr); }),
              "Corrupt or truncated file 'light record'.");
}

class LightDeviceTest : public RecordedCoreTest {};

TEST_F(LightDeviceTest, ALightReadFromItsRecordReachesTheDeviceAsItWasRead) {
    Light light("Rim");
    light.Deserialize(InputOf(LightRecord("Rim", D3DLIGHT_DIRECTIONAL).Get()).get(), nullptr);
    // Reading does not touch the device. Clearing here leaves only the calls made by SetLight.
    m_recorder->Clear();
    m_core->SetLight(2, light.m_CLight);
    EXPECT_THAT(Calls({"SetLight"}), ElementsAre("SetLight(2)"));
    D3DLIGHT9 onDevice{};
    // Reading the light back from the device shows that the struct arrived field for field.
    ASSERT_EQ(m_core->m_pDevice->GetLight(2, &onDevice), D3D_OK);
    EXPECT_EQ(onDevice.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(onDevice.Diffuse.r, 0.2f);
    EXPECT_EQ(onDevice.Diffuse.a, 1.0f);
    // Ambient alpha is 0 because reading zeroed the whole ambient colour.
    EXPECT_EQ(onDevice.Ambient.a, 0.0f);
    EXPECT_EQ(onDevice.Direction.y, -1.0f);
    EXPECT_EQ(onDevice.Range, 250.0f);
    EXPECT_EQ(m_log.Errors(), "");

    // A record with a type no light has is read, and the device refuses it.
    Light odd("Odd");
    // Type 9 passes through Deserialize unchecked, so the device is the first to reject it.
    odd.Deserialize(InputOf(LightRecord("Odd", 9).Get()).get(), nullptr);
    m_core->SetLight(3, odd.m_CLight);
    // The core keeps the failing HRESULT and logs the slot index it tried.
    EXPECT_NE(m_core->m_hrLastResult, D3D_OK);
    EXPECT_EQ(m_log.Errors(), "[vorlak][core]: Could not set light at index 3.\r\n");
}

}  // namespace
