// Frames of a scene of 10,000 boxes drawn by the engine on GL (llvmpipe) at
// 1024x768, as the player draws a production's scene, in each of three
// fresh processes: children of this program that set the player's heap
// policy first thing, as the player does, write and load the scene with our
// scene writer and importer, and draw a frame to warm up, then 20 frames
// timed. The third child starts with GLIBC_TUNABLES=
// glibc.malloc.trim_threshold=0, a heap that gives memory back to the
// system whenever it can. llvmpipe rasterises in the drawing thread
// (LP_NUM_THREADS=0, unless the environment names a number), as it does on
// a machine of one core: every buffer of the driver then comes from the
// main thread's heap. The driver allocates and frees a buffer of 192 kB for
// many of its draws; where the heap handed it back and forth with the
// system, the frames swung between a tenth of a second and several seconds
// for many frames on end. Prints each child's frames and page faults, the
// ratio of the slowest child's median frame to the fastest frame of all
// (target <= 1.5: every process draws at the pace of the best frame) and
// the page faults a frame; exits with status 1 when a child did not
// measure.
//
// --without-heap-policy: the children keep the heap settings of the system
// and the environment, which shows what the policy prevents.
//
// Measured on the development machine (8 cores shared with other builds,
// load 2 to 5): with the policy the ratio was 1.22 to 1.36 (medians of 129
// to 204 ms, the same in the third child as in the others) at 139 to 145
// page faults a frame; without it the first two children drew as well, the
// third took a median frame of 2.6 to 4.2 s (frames of up to 11 s) at
// 89,000 page faults a frame, a ratio of 15 to 33. With llvmpipe's eight
// threads (LP_NUM_THREADS=8) the ratio was 1.40 with the policy (650 page
// faults a frame) and 5.4 without (13,000 in the third child).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BoxRows.h"
#include "GlEngine.h"
#include "os/CurrentDirectory.h"
#include "os/Heap.h"
#include "os/SystemInfo.h"
#include "os/TestSupport.h"
#include "ui/TestSupport.h"

namespace {

using plat::os::testing::ChildProcess;
using plat::os::testing::TemporaryDirectory;

constexpr int kBoxes = 10000;
constexpr int kFrames = 20;
constexpr UINT kWidth = 1024, kHeight = 768;
// Without the policy a child's frames took up to 13 seconds each.
constexpr int kChildMilliseconds = 600000;
// The word that makes this program a child that draws the frames and
// writes what it measured into the file named after it.
constexpr char kDraw[] = "--draw";
constexpr char kWithoutPolicy[] = "--without-heap-policy";

using Environment = std::vector<std::pair<std::string, std::string>>;

// The heap settings the children start in, on top of this program's
// environment.
const std::vector<Environment> kHeapEnvironments = {{}, {}, {{"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=0"}}};

// A child's measure: the page faults over the timed frames, then the
// frames' seconds.
struct Measure {
    uint64_t pageFaults = 0;
    std::vector<double> frames;

    double Median() const {
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double Fastest() const { return *std::min_element(frames.begin(), frames.end()); }
    double Slowest() const { return *std::max_element(frames.begin(), frames.end()); }
};

// The child: the frames of the scene in a folder of its own, the measure
// written to the file as the page faults and each frame's seconds, a number
// a line. Status 1 (with the reason on standard error) when it could not
// draw.
int Draw(const std::string& measureFile) {
    plat::ui::testing::UseOffscreenVideo();
    GlEngine gl(kWidth, kHeight, false);
    TemporaryDirectory folder;
    std::unique_ptr<vorlak::Scene> scene;
    if (!gl.Ready() || !plat::os::SetCurrentDirectory(folder.Path()) ||
        (scene = WriteAndLoadScene(BoxRows(kBoxes, false), "boxes.vlk")) == nullptr) {
        std::fprintf(stderr, gl.Ready() ? "the scene did not load\n" : "no GL device\n");
        return 1;
    }
    vorlak::Core* core = vorlak::Core::Instance();
    Measure measure;
    uint64_t pageFaults = 0;
    // A frame to warm up (the driver's programs compiled, the buffers
    // uploaded), then the frames timed, at times that move through the
    // keys: each frame turns every box.
    for (int frame = -1; frame < kFrames; ++frame) {
        if (frame == 0) pageFaults = plat::os::PageFaultCount();
        const auto start = std::chrono::steady_clock::now();
        core->KWBeginRender(true);
        scene->Render(static_cast<float>(frame + 1) / kFrames);
        gl.Engine().EndFrame(nullptr);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        if (frame >= 0) measure.frames.push_back(seconds.count());
    }
    measure.pageFaults = plat::os::PageFaultCount() - pageFaults;
    std::ofstream file(measureFile, std::ios::trunc);
    file << measure.pageFaults << '\n';
    for (double seconds : measure.frames) file << seconds << '\n';
    file.close();
    return file.fail() ? 1 : 0;
}

// Draws in a child of this program in the environment; false (with the
// reason on standard error) when the child did not measure.
bool Run(const Environment& environment, bool policy, Measure& measure) {
    TemporaryDirectory folder;
    std::vector<std::string> arguments = {kDraw, folder / "measure.txt"};
    if (!policy) arguments.push_back(kWithoutPolicy);
    ChildProcess child(std::filesystem::read_symlink("/proc/self/exe"), arguments, folder.Path(), environment,
                       folder / "stderr.txt");
    const int status = child.Wait(kChildMilliseconds);
    std::ifstream file(folder / "measure.txt");
    file >> measure.pageFaults;
    for (double seconds; file >> seconds;) measure.frames.push_back(seconds);
    if (status == 0 && measure.frames.size() == static_cast<size_t>(kFrames)) return true;
    std::fprintf(stderr, "a child did not measure (%s), its error output:\n%s\n",
                 status == -1 ? "it ran out of time" : ("status " + std::to_string(status)).c_str(),
                 folder.ReadFile("stderr.txt").c_str());
    return false;
}

std::string Describe(const Environment& environment) {
    if (environment.empty()) return "this program's environment";
    std::string text;
    for (const auto& [name, value] : environment) text += (text.empty() ? "" : " ") + name + "=" + value;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], kDraw) == 0) {
        // First thing, as the player's own entry does.
        if (!(argc == 4 && std::strcmp(argv[3], kWithoutPolicy) == 0) && !plat::os::UseRealTimeHeap()) {
            std::fprintf(stderr, "the heap policy was refused\n");
            return 1;
        }
        return Draw(argv[2]);
    }
    const bool policy = argc == 1;
    if (!policy && !(argc == 2 && std::strcmp(argv[1], kWithoutPolicy) == 0)) {
        std::fprintf(stderr, "usage: %s [%s]\n", argv[0], kWithoutPolicy);
        return 1;
    }
    std::printf("%d frames of %d boxes at %ux%u on GL in each of %zu fresh processes, %s the player's heap policy\n",
                kFrames, kBoxes, kWidth, kHeight, kHeapEnvironments.size(), policy ? "with" : "without");
    std::vector<Measure> measures;
    for (Environment environment : kHeapEnvironments) {
        if (std::getenv("LP_NUM_THREADS") == nullptr) environment.emplace_back("LP_NUM_THREADS", "0");
        Measure measure;
        if (!Run(environment, policy, measure)) return 1;
        std::printf("process %zu (%s): median frame %.0f ms, fastest %.0f ms, slowest %.0f ms, %.0f page faults a "
                    "frame\n",
                    measures.size() + 1, Describe(environment).c_str(), measure.Median() * 1000.0,
                    measure.Fastest() * 1000.0, measure.Slowest() * 1000.0,
                    static_cast<double>(measure.pageFaults) / kFrames);
        measures.push_back(std::move(measure));
    }
    double slowestMedian = 0, fastest = measures[0].Fastest();
    uint64_t pageFaults = 0;
    for (const Measure& measure : measures) {
        slowestMedian = std::max(slowestMedian, measure.Median());
        fastest = std::min(fastest, measure.Fastest());
        pageFaults += measure.pageFaults;
    }
    std::printf("ratio slowest process's median frame / fastest frame of all (target <= 1.5): %.2f\n",
                slowestMedian / fastest);
    std::printf("page faults a frame: %.0f\n", static_cast<double>(pageFaults) / (kFrames * measures.size()));
    return 0;
}
