// Base64 decoding for the report tests (line breaks and other non-alphabet bytes skipped).
#pragma once

#include <string>

namespace zuna::test {

inline std::string base64Decode(const std::string &text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const std::size_t index = alphabet.find(c);
        if (index == std::string::npos)
            continue;
        value = (value << 6 | static_cast<unsigned>(index)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

} // namespace zuna::test
