// UTF-8 and UTF-16 conversions for the Windows backends.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace zuna {

// Converts between UTF-8 and UTF-16 by calling the Windows conversion twice, first without a
// buffer to learn the length, then to fill a string of exactly that length.
inline std::wstring widen(std::string_view text)
{
    // The Windows call fails on a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string narrow(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

} // namespace zuna
