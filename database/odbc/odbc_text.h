// UTF-8 text of the program to and from the UTF-16 of the wide ODBC API.
#pragma once

#include <string>
#include <string_view>

namespace zuna {

// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace zuna
