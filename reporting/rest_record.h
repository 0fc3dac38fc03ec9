// The reinstall record sent to the REST server: the first row of IP99_info_reinstalace,
// the error flag and the run log.
#pragma once

#include "foundation/db_result_set.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zuna {
struct SetupState;
}

namespace zuna::reporting {

// A log of at most this many bytes goes inline; a larger one goes zipped.
inline constexpr std::uintmax_t kInlineLogLimit = 5242880;

// The run log, else the accumulated log; nullopt when neither exists.
std::optional<std::string> recordLogFile(const SetupState &state);

// Columns "CISLIC" and "CISLICD" in any case: separate arguments, not members.
bool licenceColumn(std::string_view name);

// {"Reinstalace":[{<columns of the current row in order, as texts>, "REINSTALACE_CHYBA"}]}
nlohmann::ordered_json reinstallRecord(const DbResultSet &row, bool error);
// Appends "LOGREINSTALACE" to the record's object.
void addInlineLog(nlohmann::ordered_json &record, std::string logText);

// The record as text: 2 spaces a level; invalid UTF-8 replaced rather than refused.
std::string recordText(const nlohmann::ordered_json &record);

// The bytes of a file; nullopt when it cannot be read.
std::optional<std::string> readFileBytes(const std::string &file);
// The whole log file as text, without a UTF-8 byte order mark; nullopt when unreadable.
std::optional<std::string> readLogText(const std::string &file);

} // namespace zuna::reporting
