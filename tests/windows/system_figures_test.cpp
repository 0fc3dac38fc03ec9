// System figures read through the Windows calls: process memory and the local address.
#include "database/sql_helpers.h"
#include "foundation/process_memory.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zuna::test {
namespace {

TEST(WindowsProcessMemoryTest, PrivateBytesGrowWithCommittedMemory)
{
    const std::uint64_t before = processPrivateBytes();
    ASSERT_GT(before, 0u);
    // 64 shifted left by 20 is 67,108,864 bytes. Asking for half of it as growth, 33,554,432
    // bytes, leaves room for other memory the process frees between the two readings.
    constexpr std::size_t size = 64u << 20;
    auto block = std::make_unique<char[]>(size);
    std::memset(block.get(), 1, size);
    // The block must still be owned here, or its bytes would no longer count.
    const std::uint64_t after = processPrivateBytes();
    EXPECT_GE(after, before + size / 2) << before << " -> " << after;
}

TEST(WindowsProcessMemoryTest, PhysicalMemoryIsKnown)
{
    const PhysicalMemory memory = physicalMemory();
    EXPECT_GT(memory.totalBytes, 0u);
    EXPECT_LE(memory.availableBytes, memory.totalBytes);
}

// The machine's IPv4 addresses other than loopback, from the older address table (an
// independent source).
std::set<std::string> addressTable()
{
    ULONG size = 0;
    // The call without a buffer only fills in the size needed. The second call can still fail, and
    // the set is then empty.
    GetIpAddrTable(nullptr, &size, FALSE);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::set<std::string> out;
    if (GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE *>(buffer.data()), &size, FALSE) != NO_ERROR)
        return out;
    const auto *table = reinterpret_cast<const MIB_IPADDRTABLE *>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        in_addr address{};
        // Both fields hold the address in network byte order, so no swap is needed.
        address.s_addr = table->table[i].dwAddr;
        char text[INET_ADDRSTRLEN] = {};
        InetNtopA(AF_INET, &address, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0 && std::string(text) != "0.0.0.0")
            out.insert(text);
    }
    return out;
}

TEST(WindowsLocalIpTest, AnswersOneOfTheMachinesAddresses)
{
    const std::string address = _LocalIP();
    const std::set<std::string> known = addressTable();
    // With no other address known, the answer must be loopback.
    if (known.empty())
        EXPECT_EQ(address, "127.0.0.1");
    else
        EXPECT_TRUE(known.count(address)) << "'" << address << "' is not an address of this machine";
}

} // namespace
} // namespace zuna::test
