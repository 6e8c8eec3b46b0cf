// The player's own processor time per frame for our demo at 640x360,
// against the same number of frames of clear-and-present in a raw GL loop,
// in the same run. The player runs as a process, headless, its music silent
// on the real-time clock; its time is what the operating system counted for
// it (every thread: the main loop, the rasteriser's, the command reader).
//
// Where the time goes: a run of the same script with a timeline of 1 ms
// (start-up, the script, loading the tune, shut-down, a frame at most) is
// measured apart, and the frames alone are the whole run less that.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "RatioReporter.h"
#include "os/TestSupport.h"

namespace {

using plat::os::testing::ChildProcess;
using plat::os::testing::TemporaryDirectory;

constexpr int kWidth = 640, kHeight = 360;
constexpr int kSamples = 4;

struct Measured {
    double startUpSeconds = 0;
    int startUpFrames = 0;
    double runSeconds = 0;
    int frames = 0;
    double rawSeconds = 0;
};
Measured g_measured;

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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

// Runs the player on a copy of the demo's folder (its script reads the tune
// from there) with the script given; the processor time it took, or a negative number when it failed.
// With the debug flag the main loop writes one status line a frame to the
// debug log: the frames are counted there.
double RunPlayer(const std::string& script, int& frames) {
    TemporaryDirectory folder;
    std::filesystem::copy(DEMO_FOLDER, folder.Path(), std::filesystem::copy_options::recursive);
    const std::string scriptPath = folder / "script.txt";
    std::ofstream(scriptPath, std::ios::binary | std::ios::trunc) << script;
    const double before = ChildrenSeconds();
    ChildProcess player(GROPFEL_PROGRAM,
                        {"-i", "FILE", scriptPath, "-s", "-w", "-dbg", "-dim", std::to_string(kWidth),
                         std::to_string(kHeight)},
                        folder.Path(),
                        {{"SDL_VIDEODRIVER", "offscreen"}, {"GROPFEL_MSGBOX", "log"}, {"GROPFEL_AUDIO", "null"}},
                        folder / "stderr.txt");
    if (player.Wait(120000) != 0) return -1;
    frames = CountOccurrences(ReadFile(folder / "Debug.log"), "[vorlak][status]");
    return ChildrenSeconds() - before;
}

std::string DemoScript() { return ReadFile(std::string(DEMO_FOLDER) + "/script.txt"); }

void BM_PlayerStartUp(benchmark::State& state) {
    std::string script = DemoScript();
    const std::string length = "7;3;24000;";
    const size_t at = script.find(length);
    if (at == std::string::npos) {
        state.SkipWithError("the demo's script no longer sets its length to 24000");
        return;
    }
    script.replace(at, length.size(), "3;3;1;");
    for (auto _ : state) {
        int frames = 0;
        const double seconds = RunPlayer(script, frames);
        if (seconds < 0 || frames > 1) {
            state.SkipWithError("the player did not start and end at once");
            return;
        }
        g_measured.startUpSeconds = seconds;
        g_measured.startUpFrames = frames;
        state.SetIterationTime(seconds);
    }
}

void BM_PlayerRun(benchmark::State& state) {
    for (auto _ : state) {
        int frames = 0;
        const double seconds = RunPlayer(DemoScript(), frames);
        if (seconds < 0 || frames == 0) {
            state.SkipWithError("the demo did not play");
            return;
        }
        g_measured.runSeconds = seconds;
        g_measured.frames = frames;
        state.SetIterationTime(seconds / frames);
    }
    state.counters["frames"] = g_measured.frames;
}

// Clear and present as many frames as the player drew, as a plain GL
// program draws a frame of the player's settings: into a target of the
// window's size with 4 samples a pixel (the player's default multisampling),
// colour, depth and stencil cleared, resolved into the window and presented.
void BM_RawGlFrame(benchmark::State& state) {
    const int frames = g_measured.frames;
    if (frames == 0) {
        state.SkipWithError("the player's run gave no frame count");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        state.SkipWithError("no GL context");
        if (window != nullptr) SDL_DestroyWindow(window);
        return;
    }
    GLuint renderbuffers[2], framebuffer;
    glCreateRenderbuffers(2, renderbuffers);
    glNamedRenderbufferStorageMultisample(renderbuffers[0], kSamples, GL_RGBA8, kWidth, kHeight);
    glNamedRenderbufferStorageMultisample(renderbuffers[1], kSamples, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glNamedFramebufferRenderbuffer(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    for (auto _ : state) {
        const double before = OwnSeconds();
        for (int frame = 0; frame < frames; ++frame) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            glClearColor(0.0f, 0.0f, static_cast<float>(frame % 256) / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            glBlitNamedFramebuffer(framebuffer, 0, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
            SDL_GL_SwapWindow(window);
        }
        g_measured.rawSeconds = OwnSeconds() - before;
        state.SetIterationTime(g_measured.rawSeconds / frames);
    }
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

BENCHMARK(BM_PlayerStartUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The player and the raw loop draw alike, offscreen.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_Init(SDL_INIT_VIDEO);
    const int result = RunAndPrintRatio(argc, argv, "BM_PlayerRun", "BM_RawGlFrame",
                                        "player per frame, whole run, against raw GL clear and present", false);
    if (g_measured.frames > g_measured.startUpFrames && g_measured.rawSeconds > 0) {
        const double frameSeconds = (g_measured.runSeconds - g_measured.startUpSeconds) /
                                    (g_measured.frames - g_measured.startUpFrames);
        std::printf("player: %d frames, start-up and shut-down %.0f ms, %.3f ms a frame without them\n",
                    g_measured.frames, g_measured.startUpSeconds * 1000.0, frameSeconds * 1000.0);
        std::printf("ratio player per frame without start-up against raw GL: %.2f\n",
                    frameSeconds / (g_measured.rawSeconds / g_measured.frames));
    }
    SDL_Quit();
    return result;
}
