#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CoreTestSupport.h"
#include "core/EngineMath.h"
#include "d3d9/recording/Recorder.h"
#include "particles/PSysRain.h"
#include "particles/ParticleSystem.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

// Particle systems on the recording device: a scene whose camera looks from
// (0, 0, -10) at the origin, and the vertices each draw took from the
// buffer it drew.

// A scene object at a world matrix of the test's choosing.
class Placed : public vorlak::SceneObject {
public:
    void GetWorldMatrix(vorlak::Matrix* out) override { *out = m_CWorld; }
    vorlak::Matrix m_CWorld;
};

// The particles of the pool in slot order.
inline std::vector<vorlak::Particle> LiveParticles(const vorlak::ParticleSystem& system) {
    std::vector<vorlak::Particle> live;
    for (uint32_t slot = 0; slot < static_cast<uint32_t>(system.m_CParticles.GetCapacity()); ++slot)
        if (system.m_CParticles.IsUsed(slot)) live.push_back(system.m_CParticles[slot]);
    return live;
}

// Each draw of the method with the vertex format (other draws of the
// frame, a scene's meshes, are left out), with the vertices of type V it
// took from the buffer bound at stream 0, as last unlocked: count of them.
template <class V>
std::vector<std::vector<V>> DrawnVertices(const plat::d3d9::recording::Recorder& recorder, const char* method,
                                          DWORD fvf, UINT (*countOf)(const plat::d3d9::recording::Call&)) {
    std::vector<std::vector<V>> draws;
    std::vector<std::pair<int64_t, std::vector<BYTE>>> unlocked;
    for (const plat::d3d9::recording::Call& call : recorder.Calls()) {
        if (call.method == "Unlock" && !call.args.empty()) {
            std::erase_if(unlocked, [&](const auto& entry) { return entry.first == call.args[0].integer; });
            unlocked.emplace_back(call.args[0].integer, call.data);
        }
        if (call.method != method || !call.draw || call.draw->fvf != fvf || call.draw->streams.empty()) continue;
        std::vector<V> vertices(countOf(call));
        for (const auto& [buffer, bytes] : unlocked)
            if (buffer == call.draw->streams[0].buffer && bytes.size() >= vertices.size() * sizeof(V))
                std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(V));
        draws.push_back(std::move(vertices));
    }
    return draws;
}

// The point lists drawn from a vertex buffer.
inline std::vector<std::vector<vorlak::PointVertex>> PointDraws(const plat::d3d9::recording::Recorder& recorder) {
    return DrawnVertices<vorlak::PointVertex>(recorder, "DrawPrimitive", vorlak::ParticleSystem::kFVF, [](const plat::d3d9::recording::Call& call) {
        return static_cast<UINT>(call.args[2].integer);
    });
}

// The quads of the rain and the splash, four vertices each.
inline std::vector<std::vector<vorlak::QuadVertex>> QuadDraws(const plat::d3d9::recording::Recorder& recorder) {
    return DrawnVertices<vorlak::QuadVertex>(recorder, "DrawIndexedPrimitive", vorlak::QuadParticleSystem::kQuadFVF,
                                             [](const plat::d3d9::recording::Call& call) {
                                                 return static_cast<UINT>(call.args[3].integer);
                                             });
}

class ParticleTest : public RecordedCoreTest {
protected:
    ParticleTest() : RecordedCoreTest(vorlak::Core::Instance()) {}

    void SetUp() override {
        RecordedCoreTest::SetUp();
        m_pScene = std::make_unique<vorlak::Scene>();
        m_pCamera = m_pScene->AddCamera(std::make_unique<vorlak::Camera>("Camera", 35));
        m_pCamera->SetPosition(vorlak::Vector(0.0f, 0.0f, -10.0f));
        m_pCamera->SetTarget(vorlak::Vector(0.0f, 0.0f, 0.0f));
        m_pCamera->Update(0.0f);
    }
    void TearDown() override {
        m_pScene.reset();
        RecordedCoreTest::TearDown();
    }

    // Draws inside a frame.
    template <class F>
    void Frame(F draw) {
        m_core->KWBeginRender(false);
        draw();
        m_core->EndRender(nullptr, false);
    }
    std::vector<std::vector<vorlak::PointVertex>> PointDraws() const { return ::PointDraws(*m_recorder); }
    std::vector<std::vector<vorlak::QuadVertex>> QuadDraws() const { return ::QuadDraws(*m_recorder); }

    std::unique_ptr<vorlak::Scene> m_pScene;
    vorlak::Camera* m_pCamera = nullptr;
};
