// 300 frames at 640x360 recorded uncompressed into an AVI file, against the
// same frames rendered without recording, in the same run. Two more runs
// show where the time goes: the frames grabbed and converted but handed to
// an encoder that keeps nothing (grab and conversion), and the conversion
// of one frame alone. Prints the ratios against the frames without
// recording.
//
// Each frame is a demo-like load for the software rasteriser: 24 blended
// quads of varying colour covering the picture.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "GlEngine.h"
#include "RatioReporter.h"
#include "os/TestSupport.h"
#include "ui/TestSupport.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 360;
constexpr int kFrames = 300;
constexpr int kQuads = 24;

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// An encoder that takes everything and keeps nothing.
class DiscardingEncoder : public vorlak::VideoEncoder {
public:
    void SetFrameSize(int, int) override {}
    void WriteFrame(const void* pixels) override { benchmark::DoNotOptimize(pixels); }
    bool SetAudioFormat(const WAVEFORMATEX&) override { return true; }
    void GetAudioFormat(WAVEFORMATEX& format) override { format = {}; }
    void WriteAudio(const void*, int) override {}
};

enum class Recording { kNone, kDiscarded, kFile };

// The engine on GL in a hidden window of the frame's size; the recordings go
// to a folder of their own.
class Scene {
public:
    explicit Scene(Recording recording)
        : m_video("GROPFEL_VIDEO_DIR", m_folder.Path().c_str()),
          m_gl(kWidth, kHeight, recording == Recording::kFile),
          m_ready(m_gl.Ready()) {
        if (m_ready && recording == Recording::kDiscarded) {
            vorlak::Core* core = vorlak::Core::Instance();
            m_ready = m_gl.Engine().CreateCaptureSurfaces(core->m_pDevice, core->m_CPresentParameters.BackBufferFormat);
            m_gl.Engine().SetVideoEncoder(std::make_unique<DiscardingEncoder>(), kWidth, kHeight);
        }
    }
    bool Ready() const { return m_ready; }

    void Frame(int k) {
        vorlak::Core* core = vorlak::Core::Instance();
        IDirect3DDevice9* device = core->m_pDevice;
        core->m_dwClearColor = D3DCOLOR_XRGB(k % 256, 40, 90);
        core->KWBeginRender(true);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        for (int q = 0; q < kQuads; ++q) {
            const float inset = static_cast<float>((q * 7 + k) % 40);
            const D3DCOLOR colour = D3DCOLOR_ARGB(64, (q * 40 + k) % 256, (q * 90) % 256, (k * 3) % 256);
            const Vertex quad[4] = {{inset, inset, 0.5f, 1.0f, colour},
                                    {kWidth - inset, inset, 0.5f, 1.0f, colour},
                                    {inset, kHeight - inset, 0.5f, 1.0f, colour},
                                    {kWidth - inset, kHeight - inset, 0.5f, 1.0f, colour}};
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        }
        m_gl.Engine().EndFrame(nullptr);
    }

private:
    plat::os::testing::TemporaryDirectory m_folder;
    plat::os::testing::ScopedEnvironment m_video;
    GlEngine m_gl;
    bool m_ready;
};

void RunFrames(benchmark::State& state, Recording recording) {
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(recording);
        if (!scene->Ready()) {
            state.SkipWithError("no GL device");
            return;
        }
        state.ResumeTiming();
        for (int k = 0; k < kFrames; ++k) scene->Frame(k);
        // Closing the file is part of recording it.
        scene.reset();
    }
}

void Frames(benchmark::State& state) { RunFrames(state, Recording::kNone); }
void FramesGrabbed(benchmark::State& state) { RunFrames(state, Recording::kDiscarded); }
void FramesRecorded(benchmark::State& state) { RunFrames(state, Recording::kFile); }

// The conversion of 300 frames alone.
void FramesConverted(benchmark::State& state) {
    std::vector<uint8_t> surface(size_t{kWidth} * kHeight * 4, 0x5A);
    std::vector<uint8_t> picture(size_t{kWidth} * kHeight * 3);
    for (auto _ : state)
        for (int k = 0; k < kFrames; ++k) {
            vorlak::CopyRowsTo24(D3DFMT_X8R8G8B8, picture.data(), surface.data(), kWidth, kHeight, kWidth * 4);
            benchmark::DoNotOptimize(picture.data());
        }
}

BENCHMARK(Frames)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(FramesGrabbed)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(FramesRecorded)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(FramesConverted)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    plat::ui::testing::UseOffscreenVideo();
    return RunAndPrintRatios(argc, argv,
                             {{"FramesRecorded", "Frames", "recording / rendering (target <= 2)", false},
                              {"FramesGrabbed", "Frames", "grab and conversion / rendering", false},
                              {"FramesConverted", "Frames", "conversion alone / rendering", false}});
}
