// The script runner: splits a script at "GO" lines, fills in the placeholders and runs
// the batches on the data connection or on four worker connections.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuna {

struct Context;

// How a run of the script ended.
enum class ScriptOutcome {
    Done,             // every batch of the data connection succeeded (worker failures are reported only)
    BatchFailed,      // at least one batch that ran on the data connection failed
    ConnectionFailed, // a connection could not be opened or was lost; reported and shown already,
                      // the caller ends this database's reinstall
};

ScriptOutcome parserSQL(Context &ctx, const std::vector<std::string> &TS, int posun, bool Vlakna);
// The same over the script's text, split as it is read: no list of lines is made. Lines end
// at CR LF, LF or CR, as in a list control.
ScriptOutcome parserSQL(Context &ctx, std::string_view script, int posun, bool Vlakna);

// A copy of the lines in the same order (verze does not change the result).
std::vector<std::string> UpravText(Context &ctx, const std::vector<std::string> &Slist, std::string_view verze);
// The same for a script's text, moved rather than copied (a script can be hundreds of MB).
std::string UpravText(Context &ctx, std::string &&script, std::string_view verze);

} // namespace zuna
