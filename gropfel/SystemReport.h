#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "common/KWCpuInfo.h"

// A short description of the machine for the logs: the operating system,
// the processor with its clock and features, and the physical memory.

// What the report says, gathered once.
struct SystemInfoRecord {
    // Whole megabytes, a started megabyte counting as one.
    uint32_t availablePhysicalMB = 0;
    uint32_t totalPhysicalMB = 0;
    Kabelwurm::Common::KWCpuInfo cpu{};
    Kabelwurm::Data::CKWString systemVersion;
};

// Bytes in whole megabytes, a started megabyte counting as one.
uint32_t WholeMegabytes(uint64_t bytes);

// The record, filled on the first call; the same one on later calls.
// Throws CKWException with the system's error text when the memory cannot be
// read.
const SystemInfoRecord& GetSystemInfoRecord();

// Writes the report of the record, line by line.
void WriteSystemInfo(Kabelwurm::IO::IKWOStream<char>& stream, const SystemInfoRecord& record);

// Writes the report of this machine.
void LogSystemInfo(Kabelwurm::IO::IKWOStream<char>* stream);
