// The service's configuration file "ZunaSluzba.ini": written once per service folder.
#pragma once

#include "service_installer/tool_arguments.h"

#include <expected>
#include <filesystem>
#include <string>

namespace zuna::installer {

inline constexpr const char *kServiceIniName = "ZunaSluzba.ini";

// The file's lines, each ended by CR LF, as UTF-8 text; the refusal when a value holds a
// line break or another control character (it would add a line the service reads).
std::expected<std::string, std::string> serviceIniText(const ToolRun &run, bool testWebServices);

// Whether the folder holds the file, in any case of its name.
bool serviceIniExists(const std::filesystem::path &folder);

// Writes text as the file, only when none exists: through a temporary file that no one
// else can read, created exclusively, and put in place without replacing anything. POSIX:
// UTF-8, mode 0600, owned by the folder's owner. Windows: the ANSI code page the service
// reads (Windows-1250), SYSTEM and Administrators only. True when written, false when a
// file appeared meanwhile (it is kept); ToolFailure when it cannot be written.
bool writeServiceIni(const std::filesystem::path &folder, const std::string &text);

// Windows: gives the service folder a protected access list (SYSTEM and Administrators full
// control, Users read and execute). Nothing elsewhere.
void protectServiceFolder(const std::filesystem::path &folder);

} // namespace zuna::installer
