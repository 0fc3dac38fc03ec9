// Paths from and to the UTF-8 text the program keeps its names in.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zuna {

// A path from UTF-8 text (not the ANSI code page a plain std::string means on Windows).
std::filesystem::path utf8Path(std::string_view text);
// The path as UTF-8 text.
std::string utf8String(const std::filesystem::path &path);

} // namespace zuna
