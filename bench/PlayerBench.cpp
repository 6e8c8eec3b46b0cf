// The player's own share of a frame of our demo at 640x360: the demo played
// on the recording device, which keeps nothing on a GPU and rasterises
// nothing, so that what is left is our code (the script's graph, the
// modifiers, the engine, the device's front end), against the same demo
// played on GL (llvmpipe), in the same run. Each is a run of this program as
// a child that plays the demo's script, headless, its music silent on the
// real-time clock; its time is what the operating system counted for it
// (every thread). A run of the same script with a timeline of 1 ms
// (start-up, the script, loading scenes, effects and the tune, shut-down, a
// frame at most) is measured apart on each device, and a frame is the rest
// of the run shared out among its frames.
//
// Measured on the development machine (8 cores shared with other builds,
// llvmpipe): on GL a frame took 120 ms of processor time over all threads
// (787 frames in the 24 s), on the recording device 1.9 ms (1513 frames,
// the device's own tracing included): our code's share of a frame is 1.6 %.
// The whole demo recorded headless at 1024x768 (-video, Motion JPEG) took
// 243 s of wall time for its 24 s, about ten times its length. perf over
// that recording: 95 % of the samples in llvmpipe's eight rasteriser
// threads (85 % in its compiled shading and rasterising code, 8 % in the
// driver), 5 % on the main thread, of which our own code is 0.5 %, the
// Motion JPEG encoder and its colour conversion 1.7 %, the tune's decoding
// 0.3 % and the rest the driver's work on the main thread and the kernel.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "GropfelMain.h"
#include "d3d9/Direct3D.h"
#include "d3d9/recording/RecordingPlatform.h"
#include "os/TestSupport.h"

namespace {

using plat::os::testing::ChildProcess;
using plat::os::testing::TemporaryDirectory;

constexpr int kWidth = 640, kHeight = 360;
// The word that makes this program the player on one of the devices.
constexpr char kPlay[] = "--play";

// One device's runs: the whole demo and the start-up alone.
struct Runs {
    double startUpSeconds = 0;
    int startUpFrames = 0;
    double runSeconds = 0;
    int frames = 0;

    double FrameSeconds() const {
        return frames > startUpFrames ? (runSeconds - startUpSeconds) / (frames - startUpFrames) : 0.0;
    }
};
Runs g_recording, g_gl;

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int CountOccurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Plays the script on the device ("recording" or "gl") in a child of this
// program, in a copy of the demo's folder (its script reads the scenes,
// textures, effects and the tune from there); the processor time it took,
// or a negative number when it failed. With the debug flag the main loop
// writes one status line a frame to the debug log: the frames are counted
// there.
double Play(const std::string& device, const std::string& script, int& frames) {
    TemporaryDirectory folder;
    std::filesystem::copy(DEMO_FOLDER, folder.Path(), std::filesystem::copy_options::recursive);
    const std::string scriptPath = folder / "script.txt";
    std::ofstream(scriptPath, std::ios::binary | std::ios::trunc) << script;
    const double before = ChildrenSeconds();
    ChildProcess player(std::filesystem::read_symlink("/proc/self/exe"),
                        {kPlay, device, "-i", "FILE", scriptPath, "-s", "-w", "-dbg", "-dim", std::to_string(kWidth),
                         std::to_string(kHeight)},
                        folder.Path(),
                        {{"SDL_VIDEODRIVER", "offscreen"}, {"GROPFEL_MSGBOX", "log"}, {"GROPFEL_AUDIO", "null"}},
                        folder / "stderr.txt");
    if (player.Wait(120000) != 0) return -1;
    frames = CountOccurrences(ReadFile(folder / "Debug.log"), "[vorlak][status]");
    return ChildrenSeconds() - before;
}

std::string DemoScript() { return ReadFile(std::string(DEMO_FOLDER) + "/script.txt"); }

// The demo's script with a timeline of 1 ms: start-up and shut-down.
bool StartUpScript(std::string& script) {
    script = DemoScript();
    const std::string length = "7;3;24000;";
    const size_t at = script.find(length);
    if (at == std::string::npos) return false;
    script.replace(at, length.size(), "3;3;1;");
    return true;
}

void MeasureDevice(benchmark::State& state, const std::string& device, Runs& runs) {
    std::string startUp;
    if (!StartUpScript(startUp)) {
        state.SkipWithError("the demo's script no longer sets its length to 24000");
        return;
    }
    for (auto _ : state) {
        runs.startUpSeconds = Play(device, startUp, runs.startUpFrames);
        if (runs.startUpSeconds < 0 || runs.startUpFrames > 1) {
            state.SkipWithError("the player did not start and end at once");
            return;
        }
        runs.runSeconds = Play(device, DemoScript(), runs.frames);
        if (runs.runSeconds < 0 || runs.frames <= runs.startUpFrames) {
            state.SkipWithError("the demo did not play");
            return;
        }
        state.SetIterationTime(runs.FrameSeconds());
    }
    state.counters["frames"] = runs.frames;
    state.counters["start-up ms"] = runs.startUpSeconds * 1000.0;
}

void BM_DemoFrameOnRecordingDevice(benchmark::State& state) { MeasureDevice(state, "recording", g_recording); }
void BM_DemoFrameOnGl(benchmark::State& state) { MeasureDevice(state, "gl", g_gl); }

BENCHMARK(BM_DemoFrameOnRecordingDevice)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoFrameOnGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The player on the device: the recording platform in place of GL, or GL.
int PlayOn(const char* device, int argc, char** argv) {
    if (std::strcmp(device, "recording") == 0)
        plat::d3d9::OverridePlatform(plat::d3d9::recording::MakePlatform(
            {plat::d3d9::recording::DefaultAdapter()}, std::make_shared<plat::d3d9::recording::Recorder>()));
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i > 0 ? " " : "") + std::string(argv[i]);
    return GropfelMain(commandLine.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], kPlay) == 0) return PlayOn(argv[2], argc - 3, argv + 3);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double recording = g_recording.FrameSeconds(), gl = g_gl.FrameSeconds();
    if (!(recording > 0 && gl > 0)) {
        std::fprintf(stderr, "no ratio: the demo did not measure %s\n",
                     recording > 0 ? "on GL" : "on the recording device");
        return 1;
    }
    std::printf("a frame without start-up: %.3f ms on the recording device (%d frames), %.3f ms on GL (%d frames)\n",
                recording * 1000.0, g_recording.frames, gl * 1000.0, g_gl.frames);
    std::printf("ratio player's own share of a frame, recording device against GL: %.3f (%.1f %%)\n", recording / gl,
                100.0 * recording / gl);
    return 0;
}
