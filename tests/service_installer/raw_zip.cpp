// Local header, data, central directory and end record; a bomb is one fully flushed
// deflate block of a MiB of zeros repeated (each starts from an empty dictionary).
#include "tests/service_installer/raw_zip.h"

#include <zlib.h>

#include <string_view>

namespace zuna::test {

namespace {

// Low byte first, as zip stores its numbers: 0x0314 becomes 14 03. Higher bits are dropped.
void put16(std::string &out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string &out, std::uint32_t value)
{
    // Low half first, so 0x04034b50 is written as 50 4b 03 04, the "PK" mark of a local header.
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string &out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

// The fields shared by the local and the central header, from "version needed" on.
void common(std::string &out, const RawEntry &entry, std::string_view extra)
{
    // Version 4.5 is the first with zip64, 2.0 is enough for deflate.
    put16(out, entry.zip64 ? 45 : 20);
    put16(out, 0); // flags
    put16(out, entry.method);
    put16(out, 0);    // time
    put16(out, 0x21); // 1980-01-01
    put32(out, entry.crc);
    // All ones sends the reader to the zip64 extra field for the real size.
    put32(out, entry.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.data.size()));
    put32(out, entry.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(entry.declaredSize));
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, static_cast<std::uint32_t>(extra.size()));
}

} // namespace

std::string rawZip(const RawEntry &entry)
{
    std::string extra;
    if (entry.zip64) {
        // Field 1 is zip64; its 16 bytes are two 64-bit sizes, uncompressed first, the reverse of
        // the order in the header.
        put16(extra, 1);
        put16(extra, 16);
        put64(extra, entry.declaredSize);
        put64(extra, entry.data.size());
    }
    std::string out;
    put32(out, 0x04034b50);
    common(out, entry, extra);
    out += entry.name + extra + entry.data;
    // Noted before the record is written: it is the directory's offset, and end - central its
    // length.
    const std::size_t central = out.size();
    put32(out, 0x02014b50);
    put16(out, 0x0314); // made on Unix
    common(out, entry, extra);
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    // The upper half holds the Unix mode: a regular file, rw-r--r--.
    put32(out, 0100644u << 16);
    put32(out, 0); // local header offset
    out += entry.name + extra;
    const std::size_t end = out.size();
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, static_cast<std::uint32_t>(end - central));
    put32(out, static_cast<std::uint32_t>(central));
    put16(out, 0);
    return out;
}

RawEntry zeroBomb(const std::string &name, std::uint64_t mebibytes)
{
    const std::string zeros(1 << 20, '\0');
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib header, as zip needs.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&stream, zeros.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef *>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    // A full flush ends on a byte boundary and forgets earlier data, so copies of the block can
    // simply be joined. It doesn't mark the block as final.
    deflate(&stream, Z_FULL_FLUSH);
    block.resize(block.size() - stream.avail_out);
    deflateEnd(&stream);
    RawEntry entry;
    entry.name = name;
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = 0;
    for (std::uint64_t i = 0; i < mebibytes; ++i) {
        entry.data += block;
        // Gives the CRC of the joined data from the two CRCs and the length, without reading every
        // MiB again.
        crc = crc32_combine(crc, blockCrc, static_cast<z_off_t>(zeros.size()));
    }
    entry.data += std::string("\x03\x00", 2); // the final, empty block
    entry.crc = static_cast<std::uint32_t>(crc);
    // 512 MiB becomes 536870912 bytes.
    entry.declaredSize = mebibytes << 20;
    return entry;
}

} // namespace zuna::test
