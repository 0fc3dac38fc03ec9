// Memory figures of the log: the process's private memory and the machine's physical memory.
#pragma once

#include <cstdint>

namespace zuna {

// Private (committed) bytes of this process; 0 when unknown.
std::uint64_t processPrivateBytes();

struct PhysicalMemory {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
};

PhysicalMemory physicalMemory();

} // namespace zuna
