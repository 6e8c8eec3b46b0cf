#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "renderable/Renderable.h"
#include "resources/RenderTarget.h"
#include "resources/ShaderManager.h"
#include "resources/TextureManager.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

// Renderables and scene objects: the default indexed draw on the recording
// device, the lighting shaders, the tree with its holder counts and the
// scene's render queue.

namespace {

using ::testing::ElementsAre;
using vorlak::Renderable;
using vorlak::RenderTarget;
using vorlak::RenderTargetStack;
using vorlak::Scene;
using vorlak::SceneObject;

class Drawable : public Renderable {
public:
    vorlak::Matrix* GetWorldMatrix(float) override { return nullptr; }
    vorlak::Material* GetMaterial() override { return m_material; }
    void SetMaterial(vorlak::Material* material) override { m_material = material; }

private:
    vorlak::Material* m_material = nullptr;
};

// What the scene's queue holds, group by group and material by material.
std::vector<Renderable*> Queued(Scene& scene) {
    std::vector<Renderable*> queued;
    for (int group = 0; group < vorlak::RenderQueue::kGroups; ++group)
        for (const auto& batch : scene.GetRenderQueue().GetGroup(static_cast<vorlak::RenderQueue::RenderQueueGroupKey>(group)))
            queued.insert(queued.end(), batch.renderables.begin(), batch.renderables.end());
    return queued;
}

// A scene object that is a single renderable, and counts its deletions.
class Node : public SceneObject {
public:
    explicit Node(int* deleted = nullptr) : m_deleted(deleted) {}
    ~Node() override {
        LeaveScene();
        if (m_deleted != nullptr) ++*m_deleted;
    }
    int GetRenderableCount() override { return 1; }
    Renderable* GetRenderable(int i) override { return i == 0 ? &m_drawable : nullptr; }
    void GetWorldMatrix(vorlak::Matrix* out) override { *out = m_world; }

    Drawable m_drawable;
    vorlak::Matrix m_world;

private:
    int* m_deleted;
};

class RenderableTest : public RecordedCoreTest {
protected:
    RenderableTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
    void TearDown() override {
        while (RenderTargetStack.Size() != 0) RenderTargetStack.Pop();
        vorlak::ShaderManager::Instance()->DestroyAll();
        vorlak::TextureManager::Instance()->DestroyAll();
        RecordedCoreTest::TearDown();
    }
    IDirect3DIndexBuffer9* IndexBuffer() {
        IDirect3DIndexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_core->m_pDevice->CreateIndexBuffer(60, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr), S_OK);
        return buffer;
    }
};

// Fresh from construction: solid, tag 0, 24-byte vertices, visible, in the
// frustum and without index buffer, so drawing makes the back buffer current
// and then throws before any draw.
TEST_F(RenderableTest, DrawingWithoutIndexBufferThrowsAfterActivatingTheTarget) {
    Drawable drawable;
    EXPECT_EQ(drawable.GetFillMode(), D3DFILL_SOLID);
    EXPECT_EQ(drawable.GetTag(), 0);
    EXPECT_EQ(drawable.m_uiVertexSize, 24u);
    EXPECT_TRUE(drawable.m_bVisible);
    EXPECT_TRUE(drawable.m_bInFrustum);
    EXPECT_EQ(drawable.GetOwner(), nullptr);

    RenderTarget target("rt", 64, 64, false, false);
    m_core->SetRenderTarget(m_core->m_CRenderTargets[static_cast<size_t>(target.GetSlot())].get(), false);
    m_recorder->Clear();
    EXPECT_EQ(ThrownMessage([&] { drawable.Render(0.0f); }),
              "No index buffer! Only indexed primitives please (graphic cards are optimized for that)");
    EXPECT_EQ(m_core->m_pCurrentRenderTarget, m_core->m_pBackBuffer);
    EXPECT_TRUE(Calls({"DrawIndexedPrimitive"}).empty());
}

// The draw: declaration, fill mode, the index buffer and a triangle list
// whose base vertex is the field divided by 3; into the renderable's own
// target (cleared), else the top of the stack, else the back buffer.
TEST_F(RenderableTest, DrawsTheIndexedTriangleListIntoTheRightTarget) {
    RenderTarget own("own", 32, 32, false, false);
    RenderTarget stacked("stacked", 32, 32, false, false);
    auto slot = [&](RenderTarget& target) {
        return m_core->m_CRenderTargets[static_cast<size_t>(target.GetSlot())].get();
    };
    struct Case {
        RenderTarget* own;
        RenderTarget* stacked;
        vorlak::RenderTargetSlot* expected;
    };
    const Case cases[] = {{nullptr, nullptr, m_core->m_pBackBuffer},
                          {nullptr, &stacked, slot(stacked)},
                          {&own, &stacked, slot(own)}};
    m_core->KWBeginRender(false);
    for (const Case& c : cases) {
        m_core->InvalidateStateCache();
        Drawable drawable;
        drawable.m_pIndexBuffer = IndexBuffer();
        drawable.m_uiBaseVertex = 10;
        drawable.m_uiVertexCount = 12;
        drawable.m_uiPrimitiveCount = 4;
        drawable.m_dwFillMode = D3DFILL_WIREFRAME;
        drawable.SetRenderTarget(c.own);
        if (c.stacked != nullptr) RenderTargetStack.Push(c.stacked);
        m_recorder->Clear();
        drawable.Render(1.0f);
        EXPECT_EQ(m_core->m_pCurrentRenderTarget, c.expected);
        EXPECT_THAT(Calls({"DrawIndexedPrimitive"}), ElementsAre("DrawIndexedPrimitive(4,3,0,12,0,4)"));
        EXPECT_THAT(Calls({"SetIndices"}), ElementsAre("SetIndices(" + Id(drawable.m_pIndexBuffer) + ")"));
        EXPECT_THAT(Calls({"SetRenderState"}), ::testing::Contains("SetRenderState(8,2)"));
        while (RenderTargetStack.Size() != 0) RenderTargetStack.Pop();
    }
    m_core->EndRender(nullptr, false);
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors();
}

TEST_F(RenderableTest, LightingModesChooseTheStandInVertexShader) {
    vorlak::ShaderManager::Instance()->CreateAllShaders();
    Drawable drawable;
    vorlak::ShaderManager* shaders = vorlak::ShaderManager::Instance();
    EXPECT_EQ(drawable.GetVertexShader(0, 3), shaders->GetShader("ambient.vsh"));
    EXPECT_NE(drawable.GetVertexShader(0, 3), nullptr);
    for (int lights = 1; lights <= 5; ++lights) {
        EXPECT_EQ(drawable.GetVertexShader(1, lights), shaders->GetDiffuseShader(static_cast<unsigned>(lights)));
        EXPECT_EQ(drawable.GetVertexShader(6, lights), drawable.GetVertexShader(1, lights));
        EXPECT_NE(drawable.GetVertexShader(6, lights), nullptr);
    }
    for (int mode : {2, 3, 4, 5, 7, -1}) EXPECT_EQ(drawable.GetVertexShader(mode, 1), nullptr) << mode;
}

class SceneObjectTest : public ::testing::Test {
protected:
    DiagnosticsCapture m_log;
};

TEST_F(SceneObjectTest, ChildrenAreKeptOnceAndRemovedWithoutDeleting) {
    int deleted = 0;
    auto* root = new Node(&deleted);
    auto* a = new Node(&deleted);
    auto* b = new Node(&deleted);
    root->AddChild(a);
    root->AddChild(b);
    root->AddChild(a);
    EXPECT_THAT(root->GetChildren(), ElementsAre(a, b));
    EXPECT_EQ(a->GetParent(), root);
    root->AddChild(nullptr);
    EXPECT_EQ(m_log.Errors(), "Tried to add NULL child...\r\n");

    Node stranger;
    root->RemoveChild(&stranger);
    root->RemoveChild(nullptr);
    EXPECT_THAT(root->GetChildren(), ElementsAre(a, b));

    root->RemoveChild(a);
    EXPECT_THAT(root->GetChildren(), ElementsAre(b));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetInstanceCount(), 0);
    EXPECT_EQ(deleted, 0);
    delete a;
    // Deleting the root deletes every child and grandchild once, whatever
    // their counts.
    b->AddChild(new Node(&deleted));
    root->AddChild(new Node(&deleted));
    root->AddChild(new Node(&deleted));
    SceneObject::Release(root);
    EXPECT_EQ(deleted, 6);
}

// Release: count 2 leaves the object alive; the last holder deletes it; a
// live object without holders only logs.
TEST_F(SceneObjectTest, ReleaseDeletesAtTheLastHolderAndLogsBelow) {
    int deleted = 0;
    Scene scene;
    auto* node = new Node(&deleted);
    node->SetScene(&scene);
    EXPECT_EQ(node->GetInstanceCount(), 2);
    node->Release();
    EXPECT_EQ(node->GetInstanceCount(), 1);
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(scene.GetRenderQueue().Contains(&node->m_drawable));
    node->Release();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(Queued(scene).empty());
    SceneObject::Release(nullptr);

    Node orphan(&deleted);
    Node parent;
    parent.AddChild(&orphan);
    parent.RemoveChild(&orphan);
    EXPECT_EQ(orphan.GetInstanceCount(), 0);
    EXPECT_TRUE(m_log.Errors().empty());
    orphan.Release();
    EXPECT_EQ(m_log.Errors(),
              ".\\sceneobject.cpp 33: Tried to delete 0-instance sceneobject. Something went horribly wrong...\r\n");
    EXPECT_EQ(deleted, 1);
}

// Entering a scene registers the subtree's renderables; moving to another
// scene moves them; leaving takes them out.
TEST_F(SceneObjectTest, TheSceneQueuesTheRenderablesOfTheSubtree) {
    Scene first;
    Scene second;
    Node root;
    auto* child = new Node;
    root.AddChild(child);
    root.SetScene(&first);
    EXPECT_THAT(Queued(first), ElementsAre(&root.m_drawable, &child->m_drawable));
    EXPECT_EQ(child->GetScene(), &first);
    root.SetScene(&first);
    EXPECT_EQ(root.GetInstanceCount(), 2);

    root.SetScene(&second);
    EXPECT_TRUE(Queued(first).empty());
    EXPECT_THAT(Queued(second), ElementsAre(&root.m_drawable, &child->m_drawable));
    EXPECT_EQ(root.GetInstanceCount(), 2);

    // A child attached below a parent in the scene is registered and held.
    auto* late = new Node;
    late->SetParent(&root);
    EXPECT_EQ(late->GetParent(), &root);
    EXPECT_EQ(late->GetInstanceCount(), 2);
    EXPECT_TRUE(second.GetRenderQueue().Contains(&late->m_drawable));
    const Renderable* lateDrawable = &late->m_drawable;
    delete late;
    EXPECT_FALSE(second.GetRenderQueue().Contains(lateDrawable));
    EXPECT_THAT(root.GetChildren(), ElementsAre(child));

    root.SetScene(nullptr);
    EXPECT_TRUE(Queued(second).empty());
    EXPECT_EQ(child->GetScene(), nullptr);
}

TEST_F(SceneObjectTest, AParentOutsideAnySceneIsNotTaken) {
    Node parent;
    Node child;
    child.SetParent(&parent);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetScene(), nullptr);
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(child.GetInstanceCount(), 1);
}

// A position relative to the parent goes through the parent's world matrix
// as a point; without parent it stays.
TEST_F(SceneObjectTest, TransformToWorldUsesTheParentsMatrix) {
    Scene scene;
    Node parent;
    parent.SetScene(&scene);
    parent.m_world._41 = 10.0f;
    parent.m_world._22 = 2.0f;
    Node child;
    vorlak::Vector v(1.0f, 2.0f, 3.0f);
    child.TransformToWorld(v);
    EXPECT_EQ(v.X(), 1.0f);
    EXPECT_EQ(v.Y(), 2.0f);
    child.SetParent(&parent);
    child.TransformToWorld(v);
    EXPECT_EQ(v.X(), 11.0f);
    EXPECT_EQ(v.Y(), 4.0f);
    EXPECT_EQ(v.Z(), 3.0f);
    child.SetParent(nullptr);
}

}  // namespace
