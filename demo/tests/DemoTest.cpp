#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "os/TestSupport.h"
#include "tune/TuneReader.h"
#include "vfw/TestSupport.h"

namespace {

using plat::os::testing::ChildProcess;
using plat::os::testing::RunCommand;
using plat::os::testing::TemporaryDirectory;
using plat::vfw::testing::AviContents;
using plat::vfw::testing::HaveFfmpeg;
using plat::vfw::testing::ReadAvi;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The texts of the script's messages in order: each message is three fields
// ended by ";", size, type and text.
std::vector<std::string> ScriptTexts() {
    std::ifstream file(DEMO_SCRIPT, std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    for (size_t start = 0, end; (end = script.find(';', start)) != std::string::npos; start = end + 1)
        fields.push_back(script.substr(start, end - start));
    std::vector<std::string> texts;
    for (size_t i = 2; i < fields.size(); i += 3) texts.push_back(fields[i]);
    return texts;
}

// The lines of a log between its start and end marks.
std::string LoggedLines(const std::string& log) {
    std::string lines;
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
        end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line != "\r" && !line.starts_with("***")) lines += line + "\n";
    }
    return lines;
}

// The length the script gives the demo: the argument pushed just before
// "setdemolength".
int DemoLengthMilliseconds() {
    const std::vector<std::string> texts = ScriptTexts();
    for (size_t i = 1; i < texts.size(); ++i)
        if (texts[i] == "setdemolength") return std::stoi(texts[i - 1]);
    return 0;
}

// The packed demo plays headless, its music silent on the real-time clock:
// every command of its script runs without a failure, and it ends by itself
// with status 0 when the music's time leaves its timeline, not before.
TEST(Demo, PlaysHeadlessToTheEndOfItsTimeline) {
    const int length = DemoLengthMilliseconds();
    ASSERT_GT(length, 0) << "the script sets no demo length";
    TemporaryDirectory folder;
    const auto start = std::chrono::steady_clock::now();
    ChildProcess demo(DEMO_PROGRAM, {"-s", "-w", "-dbg"}, folder.Path(),
                      {{"SDL_VIDEODRIVER", "offscreen"}, {"GROPFEL_MSGBOX", "log"}, {"GROPFEL_AUDIO", "null"}},
                      folder / "stderr.txt");
    // Loading takes over a minute on a busy machine of two cores, longer
    // under the sanitizers.
    ASSERT_EQ(demo.Wait(length + 240000), 0) << folder.ReadFile("stderr.txt");
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(elapsed, length) << "it ended before its timeline did";

    const std::string debug = folder.ReadFile("Debug.log");
    EXPECT_TRUE(Contains(debug, "Input has been set to memory rar stream.")) << debug;
    EXPECT_TRUE(Contains(debug, "Listener thread going down due to EOS.")) << "the script was not read to its end";
    EXPECT_EQ(LoggedLines(folder.ReadFile("Error.log")), "");
    const std::string errorOutput = folder.ReadFile("stderr.txt");
    EXPECT_FALSE(Contains(errorOutput, "FAILED")) << errorOutput;
    EXPECT_FALSE(Contains(errorOutput, "Message box")) << errorOutput;
}

// The demo's tune, as the build generated it, is loud and never clipped:
// its loudest decoded sample comes near full scale, and none sits at either
// end of the 16-bit range.
TEST(Demo, ItsTuneHasNoClippedSample) {
    std::ifstream file(DEMO_TUNE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Tools::Tune::CDecodedTune tune = Tools::Tune::DecodeTune(bytes);
    ASSERT_EQ(tune.Frames(), int64_t{DemoLengthMilliseconds()} * tune.rate / 1000);
    EXPECT_EQ(tune.ClippedSamples(), 0);
    EXPECT_GE(tune.Loudest(), 26000);
}

// One picture of a recording, decoded by ffmpeg, as RGB bytes row by row
// from the top; empty when it cannot be decoded.
std::string RecordedPicture(const std::string& file, int frame, const TemporaryDirectory& folder) {
    const std::string picture = folder / ("frame" + std::to_string(frame) + ".rgb");
    std::string output;
    if (!RunCommand("ffmpeg -v error -y -i '" + file + "' -vf 'select=eq(n\\," + std::to_string(frame) +
                        ")' -vframes 1 -f rawvideo -pix_fmt rgb24 '" + picture + "'",
                    output))
        return {};
    return folder.ReadFile("frame" + std::to_string(frame) + ".rgb");
}

// Recorded with -video, the whole demo is in the file: a picture for each
// 60th of a second of its timeline, and the tune's sound of each, 735 sample
// frames of its 44.1 kHz stereo a picture. Motion JPEG keeps the file small.
// The pictures show the overlays: the blue rings of the backdrop at the left
// edge, and in the middle the orange panel, drawn into its render texture and
// shown turning through an overlay, blended over the rings in the blend of
// each section; the rings themselves are drawn through a plasma, and shown
// through a feedback and a directional blur. The effects each leave their
// mark: the glare's glow, the blur's punch on the beat, the trail's ramps,
// the soft start and end of the two convolution blurs, the animation's and
// the nested timeline's pictures on the beat and the entity selector's
// reprise of both. The player takes the display for a 4:3
// one, so the picture's 1.6 fills rows 8 to 91 of the 160 × 100 frames.
TEST(Demo, RecordsItsWholeTimelineWithItsSoundAndItsOverlays) {
    const int length = DemoLengthMilliseconds();
    ASSERT_GT(length, 0) << "the script sets no demo length";
    const int frames = (length * 60 + 999) / 1000;
    TemporaryDirectory folder;
    ChildProcess demo(DEMO_PROGRAM, {"-s", "-w", "-dim", "160", "100", "-multisampling", "0", "-video"}, folder.Path(),
                      {{"SDL_VIDEODRIVER", "offscreen"},
                       {"GROPFEL_MSGBOX", "log"},
                       {"GROPFEL_AUDIO", "null"},
                       {"GROPFEL_VIDEO_CODEC", "mjpeg"},
                       {"LP_NUM_THREADS", "0"}},
                      folder / "stderr.txt");
    ASSERT_EQ(demo.Wait(300000), 0) << folder.ReadFile("stderr.txt");
    const std::string file = folder / "bla.01.avi";
    AviContents avi;
    ASSERT_EQ(ReadAvi(file, avi), "") << folder.ReadFile("stderr.txt");
    ASSERT_EQ(avi.streams.size(), 2u);
    EXPECT_EQ(avi.streams[0].length, static_cast<uint32_t>(frames));
    EXPECT_EQ(avi.streams[1].length, static_cast<uint32_t>(frames * 735));

    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe is missing: scripts/install-deps.sh installs it";
    std::string probe;
    ASSERT_TRUE(RunCommand("ffprobe -v error -count_frames -show_entries "
                           "stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels "
                           "-of default=noprint_wrappers=1 '" + file + "'",
                           probe));
    EXPECT_EQ(probe, "codec_name=mjpeg\nwidth=160\nheight=100\nr_frame_rate=60/1\nnb_read_frames=" +
                         std::to_string(frames) + "\ncodec_name=pcm_s16le\nsample_rate=44100\nchannels=2\n"
                         "r_frame_rate=0/0\nnb_read_frames=" + std::to_string(frames) + "\n");

    // A picture of the recording and its pixels' channels.
    struct Frame {
        std::string rgb;
        int operator()(int x, int y, int channel) const {
            return static_cast<int>(static_cast<unsigned char>(rgb[static_cast<size_t>((y * 160 + x) * 3 + channel)]));
        }
    };
    // Each picture is decoded once.
    std::map<int, Frame> decoded;
    auto frameAt = [&](int frame) -> const Frame& {
        if (const auto found = decoded.find(frame); found != decoded.end()) return found->second;
        Frame picture{RecordedPicture(file, frame, folder)};
        EXPECT_EQ(picture.rgb.size(), size_t{160 * 100 * 3}) << "frame " << frame;
        picture.rgb.resize(size_t{160 * 100 * 3});
        return decoded.emplace(frame, std::move(picture)).first->second;
    };
    // The pixels of a picture in the columns [left, right) and rows [top,
    // bottom) whose red, green and blue the colour accepts: their columns and
    // rows, in the order scanned.
    struct Pixels {
        std::vector<int> columns, rows;
        int Count() const { return static_cast<int>(columns.size()); }
    };
    auto pixelsOf = [&](int frame, int left, int right, int top, int bottom, auto&& colour) {
        const Frame& picture = frameAt(frame);
        Pixels found;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (colour(picture(x, y, 0), picture(x, y, 1), picture(x, y, 2))) {
                    found.columns.push_back(x);
                    found.rows.push_back(y);
                }
        return found;
    };

    // Two seconds into each of the three blends of the panel: the panel's
    // orange is red, whichever blend shows it. Beside it, the rings, which
    // mix (20, 40, 160) and (40, 80, 220), except in the middle section.
    for (const int frame : {120, 600, 1100}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Frame pixel = frameAt(frame);
        EXPECT_GE(pixel(80, 50, 0), 170);
        if (frame == 600) continue;
        EXPECT_LE(pixel(3, 50, 0), 70);
        EXPECT_GE(pixel(3, 50, 2), 130);
    }

    // Each section shows its look from its first frame on (0, 8 and 16 s):
    // the middle of the panel, blended as the section blends it, has the
    // colour of the section's second frame, and in the middle and the outro
    // not that of the last frame before, in another blend.
    auto meanColour = [&](int frame) {
        const Frame& picture = frameAt(frame);
        std::array<int, 3> mean{};
        for (int channel = 0; channel < 3; ++channel) {
            for (int y = 45; y < 56; ++y)
                for (int x = 75; x < 86; ++x) mean[channel] += picture(x, y, channel);
            mean[channel] /= 11 * 11;
        }
        return mean;
    };
    for (const int first : {0, 480, 960}) {
        SCOPED_TRACE("the section from frame " + std::to_string(first));
        const std::array<int, 3> start = meanColour(first), next = meanColour(first + 1);
        for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(start[channel], next[channel], 12) << channel;
        if (first == 0) continue;
        const std::array<int, 3> before = meanColour(first - 1);
        int change = 0;
        for (int channel = 0; channel < 3; ++channel)
            change = std::max(change, std::abs(next[channel] - before[channel]));
        EXPECT_GE(change, 30) << "the sections blend the panel alike";
    }

    // From 8 to 16 s the mixer covers the picture with the crossfade of its
    // two render textures, the rings and the orange checker ((255, 200, 0)
    // and (255, 80, 0)), at a weight that rises from 0 to 1 at 12 s and falls
    // back: half and half at 10 s, where neither alone has that red and blue,
    // the checker alone at 12 s.
    const Frame halfway = frameAt(600);
    const Frame checker = frameAt(720);
    for (const int y : {20, 50, 80}) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_NEAR(halfway(3, y, 0), 142, 30);
        EXPECT_NEAR(halfway(3, y, 2), 95, 30);
        EXPECT_GE(checker(3, y, 0), 210);
        EXPECT_LE(checker(3, y, 2), 40);
    }

    // The post-processing grade fades the finished picture to black over the
    // last two seconds: at 23.5 s a quarter of it is left, rings and panel
    // both, and at the last frames nearly nothing.
    const Frame fading = frameAt(1410);
    EXPECT_NEAR(fading(3, 50, 2), 48, 25);
    EXPECT_LE(fading(3, 50, 0), 30);
    EXPECT_NEAR(fading(80, 50, 0), 60, 30);
    const Frame last = frameAt(frames - 4);
    for (const int x : {3, 80, 150})
        for (const int channel : {0, 1, 2}) EXPECT_LE(last(x, 50, channel), 30) << x << " " << channel;

    // The title "GROPFEL" (0.5 to 7.5 s) and the credits (16.5 to 21.5 s)
    // are written in white at the top left; neither the rings nor the
    // orange checker has a pixel that bright in all three channels.
    auto whitePixels = [&](int frame) {
        return pixelsOf(frame, 12, 80, 8, 40, [](int r, int g, int b) { return std::min({r, g, b}) >= 200; }).Count();
    };
    EXPECT_GE(whitePixels(240), 40) << "the title at 4 s";
    EXPECT_GE(whitePixels(1080), 20) << "the credits at 18 s";
    EXPECT_EQ(whitePixels(600), 0) << "no text at 10 s";

    // The rings reach the screen through the plasma, whose spiral without
    // amplitude (until 8 s) shifts them 30 pixels right: left of that, the
    // clamped left edge of their target is stretched into level bands, so
    // x = 3 and x = 24 show the same colour in every row, while the column
    // still crosses both ring colours.
    const std::vector<int> bandRows = {15, 23, 31, 39, 47, 55, 63, 71, 79, 87};
    // The difference of the blue at x = 3 and x = 24 in each of those rows.
    auto bandDifferences = [&](int frame) {
        const Frame& picture = frameAt(frame);
        std::vector<int> differences;
        for (const int y : bandRows) differences.push_back(std::abs(picture(3, y, 2) - picture(24, y, 2)));
        return differences;
    };
    const Frame& early = frameAt(120);
    const std::vector<int> banded = bandDifferences(120);
    int lowest = 255, highest = 0;
    for (size_t row = 0; row < bandRows.size(); ++row) {
        EXPECT_LE(banded[row], 20) << "row " << bandRows[row];
        lowest = std::min(lowest, early(3, bandRows[row], 2));
        highest = std::max(highest, early(3, bandRows[row], 2));
    }
    EXPECT_GE(highest - lowest, 40);

    // From 4 to 8 s the directional blur punches the backdrop on every beat:
    // just after the beat at 5 s its copies, magnified about the centre, bring
    // the rings into the band at the left edge, so that x = 3 and x = 24 no
    // longer agree in several rows; by the end of the beat its copies are
    // gone and they agree again.
    const std::vector<int> punched = bandDifferences(302);
    EXPECT_GE(std::count_if(punched.begin(), punched.end(), [](int d) { return d >= 20; }), 3)
        << "no punch just after the beat at 5 s";
    for (const int difference : bandDifferences(329)) EXPECT_LE(difference, 20) << "the punch outlasts its beat";

    // The glare (0 to 8 s and from 16 s) spreads what is brighter than its
    // subtract colour, the panel's orange, and adds it: around the panel the
    // rings glow red, where the rings alone have no red above 60 and the
    // panel's edge takes a pixel or two.
    for (const int frame : {120, 1100})
        for (const int y : {20, 50, 80}) {
            const Frame& picture = frameAt(frame);
            int glowing = 0;
            for (int x = 0; x < 160; ++x)
                glowing += picture(x, y, 0) >= 60 && picture(x, y, 0) < 170 && picture(x, y, 2) >= 100;
            EXPECT_GE(glowing, 10) << "frame " << frame << ", row " << y;
        }

    // The steepest step of a channel between neighbouring pixels along the
    // rows from left to right and the columns from top to bottom (the ends
    // exclusive).
    auto steepestStep = [](const Frame& picture, int channel, const std::vector<int>& rows, int left, int right,
                           const std::vector<int>& columns, int top, int bottom) {
        int steepest = 0;
        for (const int y : rows)
            for (int x = left; x + 1 < right; ++x)
                steepest = std::max(steepest, std::abs(picture(x + 1, y, channel) - picture(x, y, channel)));
        for (const int x : columns)
            for (int y = top; y + 1 < bottom; ++y)
                steepest = std::max(steepest, std::abs(picture(x, y + 1, channel) - picture(x, y, channel)));
        return steepest;
    };

    // From 16 s the feedback trails the backdrop, zooming: at 18.3 s the
    // spiral's edges, steps of 20 and more in the rings' blue without the
    // trail, are ramps, so that neighbouring pixels along rows right of the
    // panel differ by 16 at most (left of it the smoke gathers); and the
    // rings are there.
    const Frame& trailing = frameAt(1100);
    const std::vector<int> trailRows = {40, 50, 60, 70, 80};
    EXPECT_LE(steepestStep(trailing, 2, trailRows, 115, 160, {}, 0, 0), 16);
    int blueSum = 0, counted = 0;
    for (const int y : trailRows)
        for (int x = 115; x < 160; ++x, ++counted) blueSum += trailing(x, y, 2);
    EXPECT_GE(blueSum / counted, 130);

    // The demo starts out of focus: the ps 2.0 blur softens what has been
    // drawn, by a spread that falls to nothing at 1.5 s; at 0.33 s the
    // panel's checker and the rings change their green by steps of 35 at most
    // along two rows, where the sharp picture steps by 60 and more.
    EXPECT_LE(steepestStep(frameAt(20), 1, {50, 70}, 0, 160, {}, 0, 0), 35) << "the start is in focus";

    // And it ends out of focus: from 22 s the convolution blur softens what
    // has been drawn, by passes that grow to 4 at 24 s; at 23 s, faded
    // halfway, the panel changes its green by steps of 28 at most along rows
    // and columns through it, where without the blur it steps by 30 and more.
    EXPECT_LE(steepestStep(frameAt(1380), 1, {40, 50, 60}, 30, 130, {60, 80, 100}, 15, 85), 28)
        << "the end is in focus";

    // In the middle section the animation flips through its four pictures in
    // a square at the bottom right, one a beat, clockwise: the top-left
    // quarter is lit at 10.25 s, the bottom-right one at 11.25 s. At the
    // bottom left the equaliser's own timeline raises a bar a beat: one at
    // 10.25 s, three at 11.25 s. In the outro the entity selector brings both
    // back in its own time: the first bar alone at 18.25 s, the spinner's
    // bottom-right quarter lit at 21.25 s. Neither the crossfade nor the
    // rings are that white or that dark.
    struct Point {
        int x, y;
    };
    const Point quarters[4] = {{137, 71}, {150, 71}, {150, 82}, {137, 82}};  // clockwise from the top left
    const Point bars[3] = {{7, 83}, {19, 83}, {29, 83}};
    auto white = [](const Frame& picture, Point p) {
        return std::min({picture(p.x, p.y, 0), picture(p.x, p.y, 1), picture(p.x, p.y, 2)}) >= 200;
    };
    auto dark = [](const Frame& picture, Point p) {
        return std::max({picture(p.x, p.y, 0), picture(p.x, p.y, 1), picture(p.x, p.y, 2)}) <= 80;
    };
    auto expectSpinner = [&](const Frame& picture, int lit) {
        for (int quarter = 0; quarter < 4; ++quarter)
            EXPECT_TRUE(quarter == lit ? white(picture, quarters[quarter]) : dark(picture, quarters[quarter]))
                << "quarter " << quarter << ", " << lit << " lit";
    };
    auto expectBars = [&](const Frame& picture, int risen) {
        for (int bar = 0; bar < 3; ++bar) EXPECT_EQ(white(picture, bars[bar]), bar < risen) << "bar " << bar;
    };
    {
        SCOPED_TRACE("10.25 s");
        expectSpinner(frameAt(615), 0);
        expectBars(frameAt(615), 1);
    }
    {
        SCOPED_TRACE("11.25 s");
        expectSpinner(frameAt(675), 2);
        expectBars(frameAt(675), 3);
    }
    {
        SCOPED_TRACE("18.25 s");
        expectBars(frameAt(1095), 1);
    }
    {
        SCOPED_TRACE("21.25 s");
        expectSpinner(frameAt(1275), 2);
    }

    // Each section shows the stage, a scene file of ours, through a render
    // texture in a view at the top right (columns 114 to 158, rows 8 to
    // 31). Its ring, drawn in the FX material of Glow.fx, is the only green
    // of the demo: where it is, the stage is drawn. The camera flies round
    // the stage along the keys of the scene file, carrying the ring from
    // the left of the view at 5 s to its right at 13 s; from 9 to 11 s the
    // ring stays in sight. In the outro the FX material's "Pulse", driven
    // by a sine of 1 Hz, turns the ring towards its pale rim colour: at a
    // quarter past each second, where the sine is at its height, no green
    // is left, and on the full second it is back.
    struct Green {
        int count = 0, meanX = 0;
    };
    auto ringGreen = [&](int frame) {
        const Pixels found =
            pixelsOf(frame, 100, 160, 8, 42, [](int r, int g, int b) { return g >= 150 && r < 140 && b < 140; });
        Green green{found.Count()};
        if (green.count > 0)
            green.meanX = std::accumulate(found.columns.begin(), found.columns.end(), 0) / green.count;
        return green;
    };
    const Green intro = ringGreen(300), drop = ringGreen(780);
    EXPECT_GE(intro.count, 20) << "no stage at 5 s";
    EXPECT_GE(drop.count, 20) << "no stage at 13 s";
    EXPECT_GE(drop.meanX - intro.meanX, 15) << "the camera does not fly";
    int dropLeast = 1 << 30;
    for (int frame = 540; frame <= 660; frame += 15) dropLeast = std::min(dropLeast, ringGreen(frame).count);
    EXPECT_GE(dropLeast, 60) << "the ring is not green throughout 9 to 11 s";
    for (const int second : {17, 18, 19}) {
        EXPECT_GE(ringGreen(second * 60).count, 15) << "no ring at " << second << " s";
        EXPECT_LE(ringGreen(second * 60 + 15).count, 5) << "the ring does not pulse at " << second << ".25 s";
    }

    // The stage's particles, its 3D billboard and its comet, each in a
    // colour of its own: the pixels of a colour within the view (columns
    // 114 to 157) in the rows given.
    auto inView = [&](int frame, int firstRow, int endRow, auto&& colour) {
        return pixelsOf(frame, 114, 158, firstRow, endRow, colour).Count();
    };
    const auto bright = [](int r, int g, int b) { return r >= 190 && g >= 190 && b >= 190; };
    const auto cyan = [](int r, int g, int b) { return r <= 100 && g >= 150 && b >= 150; };
    const auto magenta = [](int r, int g, int b) { return r >= 150 && g <= 100 && b >= 150; };
    // The intro's rain streaks white through the view's upper rows, above
    // the title, and no other section has white there.
    for (const int second : {2, 3, 4, 5, 6, 7})
        EXPECT_GE(inView(second * 60, 9, 20, bright), 10) << "no rain at " << second << " s";
    for (const int second : {9, 12, 15, 17, 20, 23})
        EXPECT_LE(inView(second * 60, 9, 20, bright), 3) << "white in the view at " << second << " s";
    // The intro's 3D billboard, a sign of cyan rings above the stage turning
    // twice round its upright axis, and cyan nowhere else in the view.
    for (const int frame : {30, 120, 300})
        EXPECT_GE(inView(frame, 9, 31, cyan), 20) << "no sign at frame " << frame;
    for (const int second : {10, 13, 17, 20})
        EXPECT_LE(inView(second * 60, 9, 31, cyan), 7) << "cyan in the view at " << second << " s";
    // The middle section's magenta sparks burst on the first and third beat
    // of each bar: a quarter of a second after each of those beats they fly,
    // and by the end of the beat after it they are gone. Nothing magenta is
    // in the view before.
    for (int second = 8; second < 16; ++second) {
        EXPECT_GE(inView(second * 60 + 15, 9, 31, magenta), 5) << "no sparks at " << second << ".25 s";
        EXPECT_LE(inView(second * 60 - 3, 9, 31, magenta), 1) << "sparks left before " << second << " s";
    }
    for (const int second : {1, 3, 5, 7}) EXPECT_LE(inView(second * 60, 9, 31, magenta), 2);
    // In the outro the violet comet circles the stage, and the per-mesh
    // motion blur draws its last copies behind it: a streak of magenta. In
    // these frames the comet alone covers fewer than 30 pixels, with its
    // copies more than twice as many.
    for (const int frame : {1050, 1065, 1170, 1185})
        EXPECT_GE(inView(frame, 9, 31, magenta), 60) << "no trail behind the comet at frame " << frame;

    // The outro's smoke, added white over the picture left of the middle
    // (columns 8 to 61, rows 36 to 79): its pixels there, white or bluish
    // white (the panel's pale colours lean to red), and the cloud's width
    // and height between the 5th and 95th hundredths of their columns and
    // rows. It gathers into the sphere of its position file, a round
    // cloud, and from 20 s into the word, over a third wider than high.
    struct Cloud {
        int count = 0, width = 0, height = 0;
    };
    auto smoke = [&](int frame) {
        Pixels found = pixelsOf(frame, 8, 62, 36, 80,
                                [](int r, int g, int b) { return r >= 170 && g >= 170 && b >= 220 && b >= r; });
        Cloud cloud{found.Count()};
        if (cloud.count == 0) return cloud;
        const auto spread = [](std::vector<int>& at) {
            std::sort(at.begin(), at.end());
            return at[at.size() * 95 / 100] - at[at.size() * 5 / 100];
        };
        cloud.width = spread(found.columns);
        cloud.height = spread(found.rows);
        return cloud;
    };
    for (int frame = 60; frame < 960; frame += 60) EXPECT_LE(smoke(frame).count, 150) << "smoke at frame " << frame;
    for (int frame = 1080; frame <= 1230; frame += 30) {
        const Cloud cloud = smoke(frame);
        EXPECT_GE(cloud.count, 400) << "no smoke at frame " << frame;
        EXPECT_GE(cloud.width * 5, cloud.height * 4) << "the smoke is no sphere at frame " << frame;
        EXPECT_LE(cloud.width * 4, cloud.height * 5) << "the smoke is no sphere at frame " << frame;
    }
    for (const int frame : {1290, 1320}) {
        const Cloud cloud = smoke(frame);
        EXPECT_GE(cloud.count, 400) << "no smoke at frame " << frame;
        EXPECT_GE(cloud.width * 20, cloud.height * 27) << "the smoke does not gather into the word at frame " << frame;
    }
}

}  // namespace
