// The safety backup of a product database just before its reinstall, made on the server by
// the install database's procedure IP99_BackupR.
#pragma once

#include "foundation/setup_state.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuna {

struct Context;

// text padded on the left with pad up to length; a longer text stays as it is.
std::string _setMinStrLen(std::string_view text, std::size_t length, char pad);
// The local time of moment as yyyymmdd_hhnn.
std::string getFormatedDateTime(std::chrono::system_clock::time_point moment);

// Backs database up before its reinstall when its own option Archivace asks for it. The
// folder comes from C0994I (TYPBACKUPU = 1) on ADC_data, the procedure runs on ADC_INSTAL.
// True when no backup was asked for or the backup succeeded; false stops the database's
// reinstall. The reinstall run calls it with NajdiDB(FRei_databaze).
bool BackupDatabaze(Context &ctx, const DBZuna &database);

// The backup file on the server: folder\database_Reinstalace_yyyymmdd_hhnn.bak. A name the
// server already has a file of is never reused: the seconds are added, then a counter
// (_2, _3, ...). exists answers for a path on the server: true, false, or nullopt when it
// cannot tell (then the name with the seconds is taken).
std::string backupFileName(std::string_view folder, std::string_view database,
                           std::chrono::system_clock::time_point moment,
                           const std::function<std::optional<bool>(const std::string &)> &exists);

} // namespace zuna
