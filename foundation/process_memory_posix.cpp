// Memory figures from /proc on POSIX systems.
#include "foundation/process_memory.h"

#include <fstream>
#include <string>

namespace zuna {

namespace {

// Sum of the "kB" values of the named fields in a /proc file, in bytes.
std::uint64_t sumProcFields(const char *path, std::initializer_list<std::string_view> fields)
{
    std::ifstream in(path);
    std::string name;
    std::uint64_t total = 0;
    std::uint64_t kb = 0;
    std::string unit;
    while (in >> name) {
        bool wanted = false;
        for (std::string_view field : fields)
            wanted = wanted || name == field;
        if (wanted && in >> kb)
            total += kb * 1024;
        std::getline(in, unit);
    }
    return total;
}

} // namespace

std::uint64_t processPrivateBytes()
{
    return sumProcFields("/proc/self/smaps_rollup", {"Private_Clean:", "Private_Dirty:"});
}

PhysicalMemory physicalMemory()
{
    return {sumProcFields("/proc/meminfo", {"MemTotal:"}), sumProcFields("/proc/meminfo", {"MemAvailable:"})};
}

} // namespace zuna
