#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "SceneTestSupport.h"
#include "ShownMessageBoxes.h"
#include "ThrownMessage.h"
#include "effects/AnimatedRibbon.h"
#include "import/SceneExporter.h"
#include "import/SceneImporter.h"
#include "resources/Light.h"
#include "resources/Material.h"
#include "scene/Camera.h"
#include "scene/SceneWriter.h"

// Ribbon files made by our writer, read by the importer into animated
// ribbons on the recording device: each record's fields, path, cameras,
// lights and material, the record written back byte for byte, the window
// each update grows, the camera and lights an update sets, and the files
// the loader refuses.

namespace {

using Tools::Scene::CCameraRecipe;
using Tools::Scene::CLightRecipe;
using Tools::Scene::CRibbonRecipe;
using Tools::Scene::CSceneRecipe;
using Tools::Scene::EPath;
using vorlak::AnimatedRibbon;
using vorlak::SceneImporter;
using Ribbons = std::vector<std::unique_ptr<AnimatedRibbon>>;

constexpr const char* kFile = "ribbons.rbp";

class RibbonFileTest : public SceneFileTest {
protected:
    // The lines are caught once the log, which takes them while it lives,
    // is there.
    void SetUp() override {
        SceneFileTest::SetUp();
        m_lines = std::make_unique<DiagnosticsCapture>();
    }
    void TearDown() override {
        m_lines.reset();
        SceneFileTest::TearDown();
    }
    Ribbons LoadRibbons(const std::string& bytes, bool* read = nullptr) {
        ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{kFile, bytes}}, m_archive);
        Ribbons ribbons;
        const bool loaded = SceneImporter().LoadRibbons(kFile, ribbons);
        if (read != nullptr) *read = loaded;
        return ribbons;
    }
    // The ribbon at the time, drawn twice: the first draw after loading
    // builds every ring, the second shows the window's ends.
    std::vector<plat::d3d9::recording::Call> Draw(AnimatedRibbon& ribbon, float time) {
        for (int frame = 0; frame < 2; ++frame) {
            m_recorder->Clear();
            ribbon.Update(time);
            m_core->KWBeginRender(false);
            ribbon.Render(time);
            m_core->EndRender(nullptr, false);
        }
        return m_recorder->CallsOf("DrawIndexedPrimitive");
    }

    std::unique_ptr<DiagnosticsCapture> m_lines;
};

CSceneRecipe Recipe() {
    CSceneRecipe recipe;
    recipe.materials.resize(1);
    recipe.materials[0].name = "Glow";
    recipe.materials[0].diffuse = 0xFFFF8000;
    recipe.cameras.resize(3);
    for (int i = 0; i < 3; ++i) {
        recipe.cameras[static_cast<size_t>(i)].name = "Cam" + std::to_string(i);
        recipe.cameras[static_cast<size_t>(i)].roll = {{0.0f, 0.1f * static_cast<float>(i)}};
    }
    recipe.cameras[2].positions = {{0.0f, {0.0f, 0.0f, -10.0f}}, {10.0f, {10.0f, 0.0f, -10.0f}}};
    recipe.lights.resize(2);
    recipe.lights[0].name = "Sun";
    recipe.lights[1].name = "Lamp";
    recipe.lights[1].diffuse = 0xFF0000FF;
    CRibbonRecipe helix;
    helix.path = EPath::Helix;
    helix.size = {5.0f, 4.0f, 2.0f};
    helix.keys = 5;
    helix.seconds = 4.0f;
    helix.speed = 0.5f;
    helix.material = "Glow";
    helix.ownCameras = true;
    helix.ownLights = true;
    CRibbonRecipe line;
    line.type = 2;
    line.length = 5.0f;
    line.keys = 3;
    recipe.ribbons = {helix, line};
    return recipe;
}

// Each record gives a ribbon of its type, speed, length and flags, whose
// path holds its keys in order with the scales of the ribbon, its own
// cameras (read with roll keys) and lights, and the shared manager's
// material of its name. Written back, the file is what it was.
TEST_F(RibbonFileTest, EachRecordIsARibbonWithItsPathCamerasLightsAndMaterial) {
    const CSceneRecipe recipe = Recipe();
    const std::string bytes = Tools::Scene::WriteRibbons(recipe);
    bool read = false;
    const Ribbons ribbons = LoadRibbons(bytes, &read);
    ASSERT_TRUE(read);
    ASSERT_EQ(ribbons.size(), 2u);
    AnimatedRibbon& helix = *ribbons[0];
    EXPECT_EQ(helix.GetType(), 0);
    EXPECT_EQ(helix.GetAnimationSpeed(), 0.5f);
    EXPECT_TRUE(helix.GetOwnsCameras());
    EXPECT_TRUE(helix.GetOwnsLights());
    const auto path = Tools::Scene::RibbonPath(recipe.ribbons[0]);
    ASSERT_EQ(helix.GetElementCount(), 5);
    for (size_t i = 0; i < path.size(); ++i) {
        const vorlak::RibbonElement& element = helix.GetPath()[i];
        EXPECT_EQ(element.m_fTime, path[i].first);
        EXPECT_EQ(element.m_CPosition.X(), path[i].second[0]);
        EXPECT_EQ(element.m_CPosition.Y(), path[i].second[1]);
        EXPECT_EQ(element.m_CPosition.Z(), path[i].second[2]);
        EXPECT_EQ(element.m_CScale.X(), 1.0f);
        EXPECT_EQ(element.m_CScale.Y(), 1.0f);
    }
    ASSERT_EQ(helix.GetCameraCount(), 3);
    EXPECT_EQ(helix.GetCamera(1)->GetName(), Kabelwurm::Data::CKWString("Cam1"));
    EXPECT_EQ(helix.GetCamera(1)->GetRollKeys().GetKeyCount(), 1);
    ASSERT_EQ(helix.GetLightCount(), 2);
    EXPECT_EQ(helix.GetLight(1)->m_CLight.Diffuse.b, 1.0f);
    vorlak::Material* glow =
        dynamic_cast<vorlak::Material*>(vorlak::MaterialManagerSingleton::Instance()->Get("Glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(helix.GetMaterial(), glow);
    const AnimatedRibbon& line = *ribbons[1];
    EXPECT_EQ(line.GetType(), 2);
    EXPECT_EQ(line.GetLength(), 5.0f);
    EXPECT_FALSE(line.GetOwnsCameras());
    EXPECT_EQ(line.GetCameraCount(), 0);
    EXPECT_EQ(line.GetElementCount(), 3);

    KeptOStream written;
    vorlak::SceneExporter::WriteRibbons(&written, {glow}, {ribbons[0].get(), ribbons[1].get()});
    EXPECT_EQ(written.bytes, bytes);
}

// The element scales spread from the ribbon's start scale towards its end
// scale, a share of the difference per key, and scale each ring's shape.
TEST_F(RibbonFileTest, ElementScalesSpreadFromTheStartScaleAndScaleTheRings) {
    AnimatedRibbon written;
    for (int key = 0; key < 4; ++key)
        written.GetPositionKeys().AddKey(static_cast<float>(key), vorlak::Vector(2.0f * static_cast<float>(key), 0, 0));
    KeptOStream record;
    Kabelwurm::Data::Serialization::CKWSerializationContext context("binary");
    written.Serialize(&record, &context);

    AnimatedRibbon ribbon;
    ribbon.m_CStartScale = vorlak::Vector(1.0f, 1.0f, 0.0f);
    ribbon.m_CEndScale = vorlak::Vector(3.0f, 2.0f, 0.0f);
    const auto input = InputOf(record.bytes);
    ribbon.Deserialize(input.get(), &context);
    ASSERT_EQ(ribbon.GetElementCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const vorlak::RibbonElement& element = ribbon.GetPath()[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(element.m_CScale.X(), 1.0f + 0.5f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(element.m_CScale.Y(), 1.0f + 0.25f * static_cast<float>(i));
        // The line's points (-1, 0) and (1, 0) lie along the normal (0, 0, -1).
        EXPECT_FLOAT_EQ(ribbon.GetVertices()[static_cast<size_t>(2 * i)].position.z, element.m_CScale.X());
        EXPECT_FLOAT_EQ(ribbon.GetVertices()[static_cast<size_t>(2 * i + 1)].position.z, -element.m_CScale.X());
    }
}

// A material the shared manager does not hold is shown in the program's
// message box, which the report gives no details; the ribbon draws without
// one and the file reads on.
TEST_F(RibbonFileTest, AMaterialNotFoundIsShownAndTheRibbonHasNone) {
    CSceneRecipe recipe = Recipe();
    recipe.ribbons[0].material = "Missing";
    const ShownMessageBoxes shown;
    const Ribbons ribbons = LoadRibbons(Tools::Scene::WriteRibbons(recipe));
    ASSERT_EQ(ribbons.size(), 2u);
    EXPECT_EQ(ribbons[0]->GetMaterial(), nullptr);
    EXPECT_FALSE(Draw(*ribbons[0], 2.0f).empty());
    const std::vector<plat::ui::MessageBoxContent> boxes = shown.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Could not load material for ribbon..");
    EXPECT_NE(m_lines->Errors().find("Requested unknown Ressource: Missing"), std::string::npos) << m_lines->Errors();
}

// A record that does not own cameras holds no camera count, one that owns
// lights without any holds its count of 0 and then the material's name.
TEST_F(RibbonFileTest, RecordsHoldCamerasAndLightsOnlyAsTheirFlagsSay) {
    const auto record = [](int32_t type, uint8_t cameras, uint8_t lights) {
        RecordBuilder out;
        out.I32(type).F32(0.25f).F32(7.0f).U8(cameras).U8(lights);
        out.I32(2).F32(0.0f).F32(0).F32(0).F32(0).F32(1.0f).F32(4).F32(0).F32(0);
        if (cameras != 0) out.I32(0);
        if (lights != 0) out.I32(0);
        return out.I32(0).Get();
    };
    const std::string bytes = RecordBuilder()
                                  .I32(static_cast<int32_t>(SceneImporter::kRibbonMagic))
                                  .U8(0)
                                  .U8(1)
                                  .I32(0)
                                  .I32(3)
                                  .Get() +
                              record(2, 0, 1) + record(0, 1, 0) + record(0, 0, 0);
    const Ribbons ribbons = LoadRibbons(bytes);
    ASSERT_EQ(ribbons.size(), 3u);
    EXPECT_EQ(ribbons[0]->GetType(), 2);
    EXPECT_TRUE(ribbons[0]->GetOwnsLights());
    EXPECT_EQ(ribbons[0]->GetLightCount(), 0);
    EXPECT_TRUE(ribbons[1]->GetOwnsCameras());
    EXPECT_EQ(ribbons[2]->GetLength(), 7.0f);
    EXPECT_EQ(ribbons[2]->GetElementCount(), 2);
}

// An update grows the window to the time: five keys at 0 to 4 drawn at 2.5
// are rings 0 to 3, the last halfway between elements 2 and 3. With its own
// cameras the chosen one at the time times the speed is the view; with its
// own lights they are set and lighting is on, else it is off.
TEST_F(RibbonFileTest, AnUpdateGrowsTheRibbonAndSetsItsOwnCameraAndLights) {
    CSceneRecipe recipe = Recipe();
    recipe.ribbons[0].path = EPath::Line;
    recipe.ribbons[0].size = {8.0f, 0.0f, 0.0f};
    const Ribbons ribbons = LoadRibbons(Tools::Scene::WriteRibbons(recipe));
    ASSERT_EQ(ribbons.size(), 2u);
    AnimatedRibbon& ribbon = *ribbons[0];
    ribbon.SetCameraIndex(7);
    EXPECT_EQ(ribbon.GetCameraIndex(), 2u);
    const auto draws = Draw(ribbon, 2.5f);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Text(), "DrawIndexedPrimitive(4," + std::to_string(ribbon.m_uiBaseVertex) + ",0,8,0,6)");
    EXPECT_EQ(ribbon.GetWindowEnd(), 3);
    EXPECT_FLOAT_EQ(ribbon.GetHead().m_CPosition.X(), 5.0f);
    const std::vector<vorlak::Vertex3> head = StreamedVertices<vorlak::Vertex3>(*m_core, 0, true, ribbon.m_uiBaseVertex + 6, 2);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_FLOAT_EQ(head[0].x, 5.0f);

    // Camera 2 at 2.5 × 0.5 seconds of its path, which moves 1 a second.
    EXPECT_FLOAT_EQ(m_core->GetCameraPosition().X(), 1.25f);
    EXPECT_EQ(std::memcmp(&m_core->GetViewTransform(), ribbon.GetCamera(2)->GetViewMatrix(), sizeof(D3DMATRIX)), 0);
    EXPECT_EQ(std::memcmp(&m_core->GetProjectionTransform(), ribbon.GetCamera(2)->GetProjectionMatrix(), sizeof(D3DMATRIX)),
              0);
    const auto lights = m_recorder->CallsOf("SetLight");
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(m_core->m_dwCurrentRenderStates[D3DRS_LIGHTING], DWORD{TRUE});

    ribbon.SetOwnsLights(false);
    ribbon.Update(1.0f);
    EXPECT_EQ(m_core->m_dwCurrentRenderStates[D3DRS_LIGHTING], DWORD{FALSE});
    EXPECT_EQ(m_lines->Errors(), "");
    AnimatedRibbon& line = *ribbons[1];
    line.SetOwnsCameras(true);
    line.Update(1.0f);
    EXPECT_EQ(m_lines->Errors(), "[vorlak][AnimatedRibbon]: Camera selected, but no own cameras found.");
}

// A file of another magic or version is refused with no ribbons; a file cut
// short, or with more ribbons than it has bytes for, is corrupt and keeps
// nothing; a missing file fails as the dispatcher fails.
TEST_F(RibbonFileTest, RefusedCutAndMissingFilesGiveNoRibbons) {
    const std::string bytes = Tools::Scene::WriteRibbons(Recipe());
    std::string wrongMagic = bytes;
    wrongMagic[0] = 0;
    bool read = true;
    EXPECT_TRUE(LoadRibbons(wrongMagic, &read).empty());
    EXPECT_FALSE(read);
    EXPECT_NE(m_lines->Errors().find("does not appear to be a valid ribbon file"), std::string::npos);

    const std::string corrupt = "Corrupt or truncated file 'ribbons.rbp'.";
    EXPECT_EQ(ThrownMessage([&] { LoadRibbons(bytes.substr(0, bytes.size() - 1)); }), corrupt);
    // The ribbon count ends the frame, which is the whole of a file without
    // ribbons.
    CSceneRecipe frame = Recipe();
    frame.ribbons.clear();
    std::string many = bytes;
    many[Tools::Scene::WriteRibbons(frame).size() - 4] = '\x7F';
    EXPECT_EQ(ThrownMessage([&] { LoadRibbons(many); }), corrupt);

    ServeFromArchive(std::vector<std::pair<std::string, std::string>>{{kFile, bytes}}, m_archive);
    Ribbons ribbons;
    EXPECT_NE(ThrownMessage([&] { SceneImporter().LoadRibbons("other.rbp", ribbons); }), "");
    EXPECT_TRUE(ribbons.empty());
}

}  // namespace
