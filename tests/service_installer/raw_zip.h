// Zip archives written byte by byte, for archives no zip library writes: declared sizes that
// differ from the data (zip64 sizes included) and bombs of zeros.
#pragma once

#include <cstdint>
#include <string>

namespace zuna::test {

struct RawEntry {
    std::string name;
    std::string data;          // as stored (deflated for method 8)
    std::uint16_t method = 8;
    std::uint32_t crc = 0;
    std::uint64_t declaredSize = 0; // uncompressed
    bool zip64 = false;        // sizes in the zip64 extra field
};

// One archive holding the entry.
std::string rawZip(const RawEntry &entry);

// Raw deflate data of mebibytes of zeros (about 1 KiB per MiB) and their CRC.
RawEntry zeroBomb(const std::string &name, std::uint64_t mebibytes);

} // namespace zuna::test
