// Memory figures from /proc on POSIX systems.
#include "foundation/process_memory.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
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

// Resident anonymous memory (heap, stacks, anonymous mappings): the resident pages less the
// shared ones (file pages and shared memory) of /proc/self/statm, the same as RssAnon of
// /proc/self/status. Of the figures whose cost does not grow with the process (unlike
// smaps_rollup, which walks every mapping), it is the nearest to Windows' committed private
// bytes; VmData would count every thread's whole reserved stack.
std::uint64_t processPrivateBytes()
{
    // Opened once: every read from the start makes the kernel write the figures afresh, and
    // the log asks for them at every line.
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    unsigned long long size = 0;
    unsigned long long resident = 0;
    unsigned long long shared = 0;
    if (std::sscanf(text, "%llu %llu %llu", &size, &resident, &shared) != 3 || shared > resident)
        return 0;
    static const auto pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return (resident - shared) * pageSize;
}

PhysicalMemory physicalMemory()
{
    return {sumProcFields("/proc/meminfo", {"MemTotal:"}), sumProcFields("/proc/meminfo", {"MemAvailable:"})};
}

} // namespace zuna
