// The log's memory figure: the process's resident anonymous memory.
#include "foundation/process_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace zuna {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The field is given with its colon, since names are read as whole words. Lines that do not match
// are dropped up to their end; a missing field gives 0.
std::uint64_t statusKb(const std::string &field)
{
    std::ifstream in("/proc/self/status");
    std::string name;
    std::uint64_t kb = 0;
    std::string rest;
    while (in >> name) {
        if (name == field && in >> kb)
            return kb;
        std::getline(in, rest);
    }
    return 0;
}

TEST(ProcessMemoryTest, FigureIsTheResidentAnonymousMemoryAndFollowsAllocations)
{
    const std::uint64_t before = processPrivateBytes();
    const std::uint64_t rssAnon = statusKb("RssAnon:") * 1024;
    ASSERT_GT(before, 0u);
    // The two figures are read at different moments, so they may differ by up to 4 MiB.
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(rssAnon), 4.0 * kMiB);

    const std::size_t size = 64 * kMiB;
    auto block = std::make_unique<char[]>(size);
    std::memset(block.get(), 1, size); // touched, so resident
    const std::uint64_t after = processPrivateBytes();
    EXPECT_GE(after, before + 60 * kMiB);
    EXPECT_LE(after, before + 72 * kMiB);
    // The volatile read uses the block after the measurement, so the allocation and memset cannot
    // be optimized away.
    volatile char keep = block[size - 1];
    (void)keep;
}

} // namespace
} // namespace zuna
