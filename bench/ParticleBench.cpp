// The basic particle system stepping 100,000 live particles a frame and
// writing them to its vertex buffer as point sprites (its update, then its
// draw through the scene's camera), against a plain loop doing the same
// arithmetic over an array of structs of the same fields and writing the
// same vertices into a buffer of the same device, in the same run. Both
// draw on the recording device, so the device's cost is the same on both
// sides. Prints the ratio of the times.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Data/Color.h"
#include "RatioReporter.h"
#include "RecordedCore.h"
#include "core/Core.h"
#include "particles/PSysBasic.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

constexpr uint32_t kParticles = 100000;
constexpr float kFrame = 1.0f / 60.0f;

// A Core on the recording device, and a scene with a camera.
class Device {
public:
    Device() {
        m_ready = CreateRecordedCore(m_recorder);
        vorlak::Camera* camera = m_scene.AddCamera(std::make_unique<vorlak::Camera>("Camera", 35));
        camera->SetPosition(vorlak::Vector(0.0f, 0.0f, -10.0f));
        camera->Update(0.0f);
    }
    ~Device() { vorlak::Core::Instance()->Shutdown(); }

    bool Ready() const { return m_ready; }
    vorlak::Scene& GetScene() { return m_scene; }
    // The recording is dropped every frame on both sides.
    void Forget() { m_recorder->Clear(); }

private:
    std::shared_ptr<plat::d3d9::recording::Recorder> m_recorder = std::make_shared<plat::d3d9::recording::Recorder>();
    vorlak::Scene m_scene;
    bool m_ready = false;
};

Device& TheDevice() {
    static Device s_device;
    return s_device;
}

// Particles of an hour's life emitted over the first frame from a box, with
// velocities of a range and colours fading from the start: every particle
// lives, moves and is coloured each frame.
std::unique_ptr<vorlak::PSysBasic> FullSystem() {
    using vorlak::Color;
    using vorlak::RandomRange;
    using vorlak::Vector;
    auto system = std::make_unique<vorlak::PSysBasic>(
        kParticles, kParticles / kFrame, RandomRange<Vector>(Vector(-5, -5, -5), Vector(5, 5, 5)),
        RandomRange<Vector>(Vector(-1, 0, -1), Vector(1, 2, 1)), RandomRange<Color>(Color(1, 0, 0, 1), Color(1, 1, 0, 1)),
        Color(0, 0, 1, 0), 0.0f, 2.0f, RandomRange<float>(3600, 3600), RandomRange<float>(1, 2));
    system->Update(kFrame);
    system->m_fEmissionRate = 0.0f;
    return system;
}

void BM_ParticleSystem(benchmark::State& state) {
    Device& device = TheDevice();
    if (!device.Ready()) return state.SkipWithError("no device");
    auto system = FullSystem();
    system->SetScene(&device.GetScene());
    if (system->m_CParticles.GetLiveCount() != static_cast<int32_t>(kParticles)) return state.SkipWithError("not full");
    float time = kFrame;
    vorlak::Core* core = vorlak::Core::Instance();
    for (auto _ : state) {
        device.Forget();
        time += kFrame;
        core->KWBeginRender(false);
        system->Update(time);
        system->Render(time);
        core->EndRender(nullptr, false);
    }
    system->SetScene(nullptr);
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The same fields as the engine's particle.
struct PlainParticle {
    float life, age;
    float origin[3], position[3], start[3], velocity[3];
    float r, g, b, a;
    float size, speed;
};

struct PlainVertex {
    float x, y, z;
    DWORD colour;
};

void BM_PlainLoop(benchmark::State& state) {
    Device& device = TheDevice();
    if (!device.Ready()) return state.SkipWithError("no device");
    // The same particles as the system's.
    std::vector<PlainParticle> particles;
    {
        auto system = FullSystem();
        for (uint32_t slot = 0; slot < kParticles; ++slot) {
            const vorlak::Particle& p = system->m_CParticles[slot];
            particles.push_back({p.m_fLife, p.m_fAge, {}, {p.m_CPosition.x, p.m_CPosition.y, p.m_CPosition.z}, {},
                                 {p.m_CVelocity.x, p.m_CVelocity.y, p.m_CVelocity.z}, p.m_CColor.r, p.m_CColor.g,
                                 p.m_CColor.b, p.m_CColor.a, p.m_fSize, p.m_fSpeedFactor});
        }
    }
    vorlak::Core* core = vorlak::Core::Instance();
    IDirect3DDevice9* d3d = core->m_pDevice;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(d3d->CreateVertexBuffer(kParticles * sizeof(PlainVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                       D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer, nullptr)))
        return state.SkipWithError("no buffer");
    const float death[4] = {0, 0, 1, 0};
    for (auto _ : state) {
        device.Forget();
        d3d->BeginScene();
        void* data = nullptr;
        buffer->Lock(0, kParticles * sizeof(PlainVertex), &data, D3DLOCK_DISCARD);
        auto* vertices = static_cast<PlainVertex*>(data);
        UINT count = 0;
        for (PlainParticle& p : particles) {
            p.age += kFrame;
            if (p.age > p.life) continue;
            for (int axis = 0; axis < 3; ++axis) p.position[axis] += p.velocity[axis] * p.speed * kFrame;
            const float f = p.age / p.life;
            vertices[count++] = {p.position[0], p.position[1], p.position[2],
                                 vorlak::Color::PackChannels((death[0] - p.r) * f + p.r, (death[1] - p.g) * f + p.g,
                                                             (death[2] - p.b) * f + p.b, (death[3] - p.a) * f + p.a)};
        }
        buffer->Unlock();
        d3d->SetStreamSource(0, buffer, 0, sizeof(PlainVertex));
        d3d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        d3d->DrawPrimitive(D3DPT_POINTLIST, 0, count);
        d3d->EndScene();
    }
    buffer->Release();
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The median of five runs of a second each: the machine is shared, and one
// short run of each side can land in another's busy moment.
BENCHMARK(BM_ParticleSystem)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    return RunAndPrintRatio(argc, argv, "BM_ParticleSystem", "BM_PlainLoop",
                            "particle system against a plain loop, 100,000 particles a frame", false);
}
