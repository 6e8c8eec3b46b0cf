/*
 * Tests the machine description that WriteSystemInfo renders from a SystemInfoRecord. They check
 * the exact line order and tab layout, that each feature flag shows only on its own label, and how
 * the clock and memory sizes are rounded. They also check that GetSystemInfoRecord hands back one
 * gathered record, and that a player run copies the report into both of its logs. Report joins all
 * stream writes into one string, and Record supplies a fixed baseline that each case copies before
 * changing one field.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandTestSupport.h"
#include "SystemReport.h"
#include "TestStreams.h"

// The machine's description in the logs: its lines, their order and form,
// each feature's label with its own flag.

namespace {

// Joining every write lets tests compare the whole text however WriteSystemInfo splits its output
// across writes.
std::string Report(const SystemInfoRecord& record) {
    CTestOutputStream stream;
    WriteSystemInfo(stream, record);
    std::string text;
    for (const std::string& write : stream.Writes()) text += write;
    return text;
}

// Feature flags keep their defaults, which the first test shows render as false.
SystemInfoRecord Record() {
    SystemInfoRecord record;
    record.systemVersion = "Linux 6.1.0 #1 SMP";
    // Thirteen bytes copies the twelve characters plus the terminating NUL.
    std::memcpy(record.cpu.vendor, "GenuineIntel", 13);
    record.cpu.clock = 2400000000;
    record.totalPhysicalMB = 16000;
    record.availablePhysicalMB = 2;
    return record;
}

TEST(SystemReport, LinesInOrderAndForm) {
    EXPECT_EQ(Report(Record()),
              "Linux 6.1.0 #1 SMP\r\n"
              "GenuineIntel at 2400MHZ.\r\n"
              "Supports 3DNOW:\t\t\t\tfalse\r\n"
              "Supports 'CMOV' instr:\t\tfalse\r\n"
              "Supports Hyperthreading:\t\tfalse\r\n"
              "Support MMX:\t\t\t\t\tfalse\r\n"
              "Supports 'RDTSC' instr.\t\tfalse\r\n"
              "Supports SSE:\t\t\t\tfalse\r\n"
              "Supports SSE2:\t\t\t\tfalse\r\n"
              "Total physical memory:\t\t16000MB\r\n"
              "Available physical memory:\t2MB\r\n");
}

// One flag at a time: exactly its own label says so.
TEST(SystemReport, EachFeatureLabelShowsItsOwnFlag) {
    // Pointers to members let one loop set each flag in turn on a fresh copy of the baseline.
    const struct {
        bool Kabelwurm::Common::KWCpuInfo::*flag;
        const char* label;
    } cases[] = {
        {&Kabelwurm::Common::KWCpuInfo::has3DNow, "Supports 3DNOW:"},
        {&Kabelwurm::Common::KWCpuInfo::hasCMOV, "Supports 'CMOV' instr:"},
        {&Kabelwurm::Common::KWCpuInfo::hasHTT, "Supports Hyperthreading:"},
        {&Kabelwurm::Common::KWCpuInfo::hasMMX, "Support MMX:"},
        {&Kabelwurm::Common::KWCpuInfo::hasTSC, "Supports 'RDTSC' instr."},
        {&Kabelwurm::Common::KWCpuInfo::hasSSE, "Supports SSE:"},
        {&Kabelwurm::Common::KWCpuInfo::hasSSE2, "Supports SSE2:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SystemInfoRecord record = Record();
        record.cpu.*c.flag = true;
        const std::string report = Report(record);
        size_t trueCount = 0;
        // Searching again from at + 1 counts every occurrence; exactly one "true" proves no other
        // label reads the flag that was set.
        for (size_t at = report.find("true"); at != std::string::npos; at = report.find("true", at + 1)) ++trueCount;
        EXPECT_EQ(trueCount, 1u);
        const size_t label = report.find(c.label);
        ASSERT_NE(label, std::string::npos);
        const size_t end = report.find("\r\n", label);
        // The line must end in "true", for example "Support MMX:\t\t\t\t\ttrue\r\n"; end is
        // searched from the label so it is that label's line ending.
        EXPECT_EQ(report.substr(end - 4, 4), "true") << report;
    }
}

TEST(SystemReport, ClockInWholeMegahertzAndMemoryInStartedMegabytes) {
    // The clock is truncated to whole megahertz: 2400999999 gives 2400 and 999999 gives 0.
    const std::pair<int64_t, const char*> clocks[] = {
        {2400000000, "at 2400MHZ."}, {2400999999, "at 2400MHZ."}, {999999, "at 0MHZ."}, {0, "at 0MHZ."}};
    for (const auto& [clock, text] : clocks) {
        SystemInfoRecord record = Record();
        record.cpu.clock = clock;
        EXPECT_NE(Report(record).find(std::string("GenuineIntel ") + text + "\r\n"), std::string::npos) << clock;
    }
    // WholeMegabytes rounds up, so 1048577 bytes gives 2, and 8 << 30 bytes gives 8192.
    const std::pair<uint64_t, uint32_t> sizes[] = {
        {0, 0}, {1, 1}, {1048576, 1}, {1048577, 2}, {3 * 1048576ull, 3}, {8ull << 30, 8192}};
    for (const auto& [bytes, megabytes] : sizes) EXPECT_EQ(WholeMegabytes(bytes), megabytes) << bytes;
}

TEST(SystemReport, TheRecordIsGatheredOnceAndDescribesThisMachine) {
    const SystemInfoRecord& first = GetSystemInfoRecord();
    // The same address on a second call shows the record is gathered once and then reused.
    EXPECT_EQ(&GetSystemInfoRecord(), &first);
    EXPECT_GT(first.totalPhysicalMB, 0u);
    EXPECT_LE(first.availablePhysicalMB, first.totalPhysicalMB);
    // rfind at position 0 only matches a "Linux " prefix.
    EXPECT_EQ(std::string(first.systemVersion.GetText()).rfind("Linux ", 0), 0u);
}

// The player's information log has the report of every run; a debug log
// starts with it after its first line.
TEST(SystemReport, ThePlayerWritesItToItsLogs) {
    PlayerProcess player({"-dbg"});
    ASSERT_TRUE(player.IsConnected());
    ASSERT_EQ(player.Quit(), 0);
    // The clock is measured and the memory read by each run: the lines
    // before and after the clock, and the memory lines' labels.
    const std::string report = Report(GetSystemInfoRecord());
    // Head is the system version and CPU vendor up to " at ", which are fixed between runs.
    const std::string head = report.substr(0, report.find(" at ") + 4);
    // Adding 6 skips "MHZ.\r\n".
    const size_t features = report.find("MHZ.\r\n") + 6;
    const std::string body = report.substr(features, report.find("Total physical memory:") - features);
    for (const char* file : {"Info.log", "Debug.log"}) {
        SCOPED_TRACE(file);
        const std::string log = player.Folder().ReadFile(file);
        const size_t start = log.find(head);
        ASSERT_NE(start, std::string::npos) << log;
        const size_t clock = log.find("MHZ.\r\n", start);
        ASSERT_NE(clock, std::string::npos) << log;
        // Only digits may lie between head and "MHZ.", because each run measures the clock anew.
        EXPECT_EQ(log.find_first_not_of("0123456789", start + head.size()), clock) << log;
        EXPECT_EQ(log.compare(clock + 6, body.size(), body), 0) << log;
        const size_t memory = clock + 6 + body.size();
        // 24 is the 22-character label plus its two tabs; the values themselves differ per run.
        EXPECT_EQ(log.compare(memory, 24, "Total physical memory:\t\t"), 0) << log;
        EXPECT_NE(log.find("MB\r\nAvailable physical memory:\t", memory), std::string::npos) << log;
        const std::string enabled = "[Gropfel] Debug mode enabled!\r\n";
        if (std::string(file) == "Debug.log") {
            // In the debug log, the "enabled" line must end exactly where the report begins.
            EXPECT_EQ(log.rfind(enabled, start) + enabled.size(), start) << log;
        }
    }
}

}  // namespace
