/*
 * Collects the operating system version, the CPU info and the physical memory once, and formats
 * them as CRLF-terminated text lines. GetSystemInfoRecord fills a function-local static on its
 * first call, so later calls get the same values, including memory figures from that first moment.
 * If filling throws, the static stays uninitialized and the next call tries again.
 */
#include "SystemReport.h"

#include <cstring>

#include "Data/CKWException.h"
#include "Data/KWStreamOperators.h"
#include "os/SystemInfo.h"

using namespace Kabelwurm;
using Data::operator<<;

uint32_t WholeMegabytes(uint64_t bytes) {
    constexpr uint64_t kMegabyte = 1048576;
    // Rounds up: 1048577 bytes gives 1 + 1 = 2, exactly 1048576 gives 1, and 0 gives 0.
    return static_cast<uint32_t>(bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0));
}

const SystemInfoRecord& GetSystemInfoRecord() {
    static const SystemInfoRecord s_CRecord = [] {
        SystemInfoRecord record;
        record.cpu = *Common::GetCpuInfo();
        record.systemVersion = plat::os::KernelVersionText().c_str();
        plat::os::MemoryStatus memory{};
        if (!plat::os::GetMemoryStatus(memory)) throw Data::CKWException(Data::Exceptions::KWGetLastErrorString());
        record.availablePhysicalMB = WholeMegabytes(memory.availablePhysical);
        record.totalPhysicalMB = WholeMegabytes(memory.totalPhysical);
        return record;
    }();
    return s_CRecord;
}

void WriteSystemInfo(IO::IKWOStream<char>& stream, const SystemInfoRecord& record) {
    const Common::KWCpuInfo& cpu = record.cpu;
    // The vendor array need not be NUL-terminated; strnlen stops at its size.
    const Data::CKWString vendor(std::string(cpu.vendor, strnlen(cpu.vendor, sizeof cpu.vendor)).c_str());
    stream << record.systemVersion << "\r\n";
    // Integer division truncates, so a clock of 2400000000 prints as 2400MHZ.
    stream << vendor << " at " << static_cast<int64_t>(cpu.clock / 1000 / 1000) << "MHZ." << "\r\n";
    // Each label with its own flag, in the report's order.
    const struct {
        const char* label;
        bool flag;
    } features[] = {
        {"Supports 3DNOW:\t\t\t\t", cpu.has3DNow},      {"Supports 'CMOV' instr:\t\t", cpu.hasCMOV},
        {"Supports Hyperthreading:\t\t", cpu.hasHTT},   {"Support MMX:\t\t\t\t\t", cpu.hasMMX},
        {"Supports 'RDTSC' instr.\t\t", cpu.hasTSC},    {"Supports SSE:\t\t\t\t", cpu.hasSSE},
        {"Supports SSE2:\t\t\t\t", cpu.hasSSE2},
    };
    for (const auto& feature : features) stream << feature.label << feature.flag << "\r\n";
    stream << "Total physical memory:\t\t" << record.totalPhysicalMB << "MB" << "\r\n";
    stream << "Available physical memory:\t" << record.availablePhysicalMB << "MB" << "\r\n";
}

// Dereferences stream, so it must not be null; it can throw the same way GetSystemInfoRecord does.
void LogSystemInfo(IO::IKWOStream<char>* stream) { WriteSystemInfo(*stream, GetSystemInfoRecord()); }
