/*
 * Checks the time types. CKWGenInterval keeps start, end and length consistent in wrapping int
 * arithmetic, and CKWGenTimeValue orders and subtracts. CKWCycleCounterTimeSource moves between
 * running, paused and stopped, and CKWTimerProvider forwards to its primary source. CKWStopWatch
 * and CKWTimer measure elapsed time and frame rate. Each timing test creates a FakeClock whose
 * advances move the sources' readings, so every expected value follows from the milliseconds
 * added.
 */
#include <gtest/gtest.h>

#include "Data/CKWException.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "Time/CKWCycleCounterTimeSource.h"
#include "Time/CKWTimer.h"
#include "Time/KWTime.h"
#include "os/Clock.h"
#include "os/TestSupport.h"

using namespace Kabelwurm::Time;

namespace {

TEST(Interval, StartAndLengthKeepTheLengthConsistent) {
    DiagnosticsCapture capture;
    // Setting the start keeps the end: 100..300 becomes 150..300 with a length of 150.
    CKWGenInterval<int> interval(100, 300);
    EXPECT_EQ(interval.GetLength(), 200);
    interval.SetStart(CKWGenTimeValue<int>(150));
    EXPECT_EQ(interval.GetEnd(), 300);
    EXPECT_EQ(interval.GetLength(), 150);
    interval.SetStart(CKWGenTimeValue<int>(500));  // beyond the end: the end follows
    EXPECT_EQ(interval.GetEnd(), 500);
    EXPECT_EQ(interval.GetLength(), 0);
    // SetLength moves the end from the start: 500 + 40 = 540.
    interval.SetLength(40);
    EXPECT_EQ(interval.GetEnd(), 540);

    // Zero is refused just like a negative length, and the interval keeps its length of 40 and end
    // of 540.
    for (int refused : {0, -5}) {
        EXPECT_EQ(ThrownMessage([&] { interval.SetLength(refused); }), "Interval's length has been set negative!");
        EXPECT_EQ(interval.GetLength(), 40);
        EXPECT_EQ(interval.GetEnd(), 540);
    }
}

TEST(Interval, FarApartTimesWrapInsteadOfOverflowing) {
    // The length is end minus start in 32 bits: 2147483647 - (-2147483648) = 4294967295, which
    // wraps to -1. Likewise 2147483000 + 1000 = 2147484000 wraps to 2147484000 - 4294967296 =
    // -2147483296.
    const CKWGenInterval<int> wide(-2147483647 - 1, 2147483647);
    EXPECT_EQ(wide.GetLength(), -1);
    CKWGenInterval<int> late(2147483000, 2147483600);
    late.SetLength(1000);
    EXPECT_EQ(late.GetEnd(), -2147483296);
}

TEST(TimeValue, OrdersAndSubtracts) {
    EXPECT_LT(CKWGenTimeValue<int>(3), CKWGenTimeValue<int>(5));
    // Subtraction is signed: 5 - 8 gives -3, and a default value is 0.
    EXPECT_EQ((CKWGenTimeValue<int>(5) - CKWGenTimeValue<int>(8)).Get(), -3);
    EXPECT_EQ(CKWGenTimeValue<int>().Get(), 0);
}

// Each row runs one operation after the clock has advanced by `advance` ms and
// checks the result, the state and the reading.
TEST(CycleCounterTimeSource, StateTable) {
    // The state values are 0 running, 1 paused and 2 stopped. Started at 100 ms, the source reads
    // 250 after 250 ms, jumps to 500 on SetTime, and reaches 600 after 100 more. A restart 50 ms
    // later reads 0 again, a stop 70 ms after that reads 0, and a pause 40 ms later freezes at 70
    // + 40 = 110.
    plat::os::testing::FakeClock clock;
    CKWCycleCounterTimeSource source;
    enum Op { kStart, kStop, kPause, kSet500, kRead };
    struct Row {
        int advance;
        Op op;
        bool result;
        int state;
        int reading;
    } rows[] = {
        {0, kRead, true, 2, 0},      // new clock reads 0, stopped
        {100, kSet500, true, 2, 0},  // stopped: setting changes nothing
        {0, kStop, false, 2, 0},
        {0, kStart, true, 0, 0},
        {250, kRead, true, 0, 250},
        {0, kStart, false, 0, 250},  // running: refused
        {0, kSet500, true, 0, 500},
        {100, kPause, true, 1, 600},
        {300, kRead, true, 1, 600},  // paused stands still
        {0, kPause, false, 1, 600},
        {0, kSet500, true, 1, 500},
        {50, kStart, true, 0, 0},  // a start restarts from 0, no resume
        {70, kStop, true, 2, 0},
        {40, kPause, true, 1, 110},  // pausing a stopped clock freezes now - last start
    };
    for (const Row& row : rows) {
        clock.AdvanceMilliseconds(row.advance);
        bool result = true;
        switch (row.op) {
            case kStart: result = source.Start(); break;
            case kStop: result = source.Stop(); break;
            case kPause: result = source.Pause(); break;
            case kSet500: source.SetTime(CKWGenTimeValue<int>(500)); break;
            case kRead: break;
        }
        // The row's index identifies a failing row.
        SCOPED_TRACE(&row - rows);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(source.GetState(), row.state);
        EXPECT_EQ(source.GetTime().Get(), row.reading);
    }
}

TEST(TimerProvider, ForwardsToThePrimarySource) {
    plat::os::testing::FakeClock clock;
    CKWCycleCounterTimeSource music;
    // music is the primary source; Start, Pause, SetTime and Stop on the provider land on it.
    CKWTimerProvider provider(&music);
    EXPECT_TRUE(provider.Start());
    clock.AdvanceMilliseconds(120);
    EXPECT_EQ(provider.GetTime().Get(), 120);
    EXPECT_EQ(music.GetState(), 0);
    EXPECT_TRUE(provider.Pause());
    EXPECT_EQ(music.GetState(), 1);
    provider.SetTime(CKWGenTimeValue<int>(42));
    EXPECT_EQ(music.GetTime().Get(), 42);
    EXPECT_TRUE(provider.Stop());
    EXPECT_EQ(provider.GetState(), 2);
    EXPECT_EQ(provider.GetSecondarySource()->GetState(), 2);  // its own clock was not touched
}

TEST(StopWatch, ElapsedSecondsBetweenReadings) {
    plat::os::testing::FakeClock clock;
    CKWStopWatch watch;
    // Each GetElapsedSeconds returns the time since the previous reading: 16 ms gives 0.016, the
    // next 4 ms gives 0.004, and an immediate second reading gives 0.
    watch.Resume();
    clock.AdvanceMilliseconds(16);
    EXPECT_FLOAT_EQ(watch.GetElapsedSeconds(), 0.016f);
    clock.AdvanceMilliseconds(4);
    EXPECT_FLOAT_EQ(watch.GetElapsedSeconds(), 0.004f);
    EXPECT_FLOAT_EQ(watch.GetElapsedSeconds(), 0.0f);
}

// Ten ticks 20 ms apart cover exactly 200 ms and give no rate yet. The eleventh tick at 220 ms
// gives 50 frames per second, and a further 100 ms with one tick leaves the rate at 50.
TEST(FrameRateMeter, MeasuresOnlyAfterThePeriod) {
    plat::os::testing::FakeClock clock;
    CKWTimer timer;
    for (int frame = 0; frame < 10; ++frame) {
        clock.AdvanceMilliseconds(20);
        timer.Tick();
    }
    EXPECT_EQ(timer.GetFramesPerSecond(), 0.0f);  // exactly 200 ms: not more than the period yet
    clock.AdvanceMilliseconds(20);
    timer.Tick();
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 50.0f);
    clock.AdvanceMilliseconds(100);
    timer.Tick();
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 50.0f);
}

}  // namespace
