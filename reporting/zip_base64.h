// One file zipped in memory and encoded as base64 lines.
#pragma once

#include <expected>
#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// The bytes of a zip archive holding file under its name without folder, deflated; the
// error text when the file cannot be read or the archive cannot be made.
std::expected<std::string, std::string> zipSingleFile(const std::string &file);

// The zip of file as base64 with a CR LF after every 76 characters; traced.
std::expected<std::string, std::string> ZipFileToBase64(Context &ctx, const std::string &file);

} // namespace zuna::reporting
