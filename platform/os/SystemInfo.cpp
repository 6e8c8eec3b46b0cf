/*
 * Reads facts about the machine and the process from Linux calls (memory totals, page faults, the
 * kernel's identity), moves the calling thread's nice value, and does a rounded multiply-divide.
 * The functions share no state, and only GetMemoryStatus records a failure as the last error.
 */
#include "os/SystemInfo.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <cerrno>

#include "os/LastError.h"

namespace plat::os {

bool GetMemoryStatus(MemoryStatus& status) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // sysinfo gives its memory counts in units of mem_unit bytes, so each count is multiplied by
    // it to get bytes.
    const uint64_t unit = info.mem_unit;
    status.totalPhysical = info.totalram * unit;
    status.availablePhysical = (info.freeram + info.bufferram) * unit;
    status.totalSwap = info.totalswap * unit;
    status.availableSwap = info.freeswap * unit;
    // The load is 100 minus the available share, and that share is truncated: 8 GiB total with 3
    // GiB available gives 3*100/8 = 37, so the load is 63.
    status.memoryLoad = status.totalPhysical == 0
                            ? 0
                            : static_cast<uint32_t>(100 - status.availablePhysical * 100 / status.totalPhysical);
    return true;
}

uint64_t PageFaultCount() {
    rusage usage{};
    // If getrusage fails, the zeroed struct is left as it was, so the count is then 0.
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_minflt) + static_cast<uint64_t>(usage.ru_majflt);
}

std::string KernelVersionText() {
    struct utsname name {};
    if (uname(&name) != 0) return std::string();
    return std::string(name.sysname) + " " + name.release + " " + name.version;
}

void SetCurrentThreadPriority(int priority) {
    // Nice values run the other way: a higher priority is a lower nice value.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // Each step of priority is 5 nice steps. Priority 1 becomes nice -5, and priority -2 becomes
    // nice 10.
    setpriority(PRIO_PROCESS, thread, -priority * 5);
}

int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t{value} * numerator;
    const int64_t magnitude = (product < 0 ? -product : product);
    const int64_t divisor = denominator < 0 ? -int64_t{denominator} : denominator;
    // Rounds the magnitude half up, then gives back the sign. For 7*1/2 the result is (7+1)/2 = 4,
    // and for -7*1/2 the magnitude also rounds to 4, so the result is -4.
    const int64_t rounded = (magnitude + divisor / 2) / divisor;
    const int64_t result = (product < 0) != (denominator < 0) ? -rounded : rounded;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int32_t>(result);
}

}  // namespace plat::os
