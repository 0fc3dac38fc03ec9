// Memory figures from the Windows process and system memory counters.
#include "foundation/process_memory.h"

#include <windows.h>
#include <psapi.h>

namespace zuna {

std::uint64_t processPrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                              sizeof(counters)))
        return 0;
    // PagefileUsage is the same commit charge; some Windows layers (Wine) fill only that one.
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

PhysicalMemory physicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return {};
    return {status.ullTotalPhys, status.ullAvailPhys};
}

} // namespace zuna
