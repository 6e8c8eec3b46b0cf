#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DemoSys/CKWStreamDispatcher.h"
#include "GlCoreTestSupport.h"
#include "TextureManagerTestSupport.h"
#include "import/SceneImporter.h"
#include "os/CurrentDirectory.h"
#include "os/TestSupport.h"
#include "resources/ShaderManager.h"
#include "scene/Scene.h"
#include "scene/SceneWriter.h"
#include "texture/TextureWriter.h"

// Scenes of our writer drawn on the real device: the scene file and its
// textures written into a folder of the test's own, which the stream
// dispatcher serves as plain files, loaded through the importer with the
// built-in shaders made, in a square back buffer of the given size.
class GlSceneTest : public GlCoreTest {
protected:
    explicit GlSceneTest(UINT size)
        : GlCoreTest(vorlak::Core::Instance()), m_uiSize(size), m_previousFolder(plat::os::CurrentDirectory()) {}

    void SetUp() override {
        GlCoreTest::SetUp();
        ChooseSettings(m_uiSize, m_uiSize);
        m_core->m_fDisplayAspect = vorlak::Core::kPictureAspect;
        ASSERT_EQ(m_core->CreateDevice(m_window, m_settings), S_OK);
        ASSERT_EQ(m_core->m_uiViewportHeight, m_uiSize);
        m_core->SetDefaultStates();
        vorlak::ShaderManager::Instance()->CreateAllShaders();
        plat::os::SetCurrentDirectory(m_folder.Path());
        Kabelwurm::DemoSys::CKWStreamDispatcher::Instance()->Init(nullptr,
                                                                  Kabelwurm::DemoSys::CKWStreamDispatcher::kPlainFiles, 0);
    }
    void TearDown() override {
        m_scene.reset();
        RemoveAllTextures();
        vorlak::ShaderManager::Instance()->DestroyAll();
        plat::os::SetCurrentDirectory(m_previousFolder);
        GlCoreTest::TearDown();
    }

    void Load(const Tools::Scene::CSceneRecipe& recipe) {
        Tools::Scene::WriteSceneFile(recipe, m_folder.Path() + "/scene.vlk");
        m_scene = vorlak::SceneImporter().Load("scene.vlk");
        ASSERT_NE(m_scene, nullptr);
    }
    // A texture file of one colour.
    void AddTexture(const std::string& name, uint32_t colour) {
        const std::vector<uint8_t> png = Tools::Texture::EncodePng(Tools::Texture::Solid(4, 4, colour));
        m_folder.AddFile(name, std::string(png.begin(), png.end()));
    }
    // One frame of the scene at the time on black.
    std::vector<DWORD> Draw(float time = 0.0f) {
        return Frame([&] { m_scene->Render(time); });
    }

    UINT m_uiSize;
    plat::os::testing::TemporaryDirectory m_folder;
    std::string m_previousFolder;
    std::unique_ptr<vorlak::Scene> m_scene;
};

// A box of one material, of the size, standing at the place.
inline Tools::Scene::CMeshRecipe Box(const std::string& name, const std::string& material, Tools::Scene::CVec3 at,
                                     Tools::Scene::CVec3 size) {
    Tools::Scene::CMeshRecipe box;
    box.name = name;
    box.materials = {material};
    box.shape.size = size;
    Tools::Scene::CKey place;
    place.position = at;
    box.keys = {place};
    return box;
}
