// Locked, re-checked rewrites of settings files.
#include "foundation/settings_write.h"

#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/file_lock.h"
#include "foundation/trace_log.h"

#include <chrono>
#include <thread>

namespace zuna {

namespace {

using namespace std::chrono_literals;
using FileText = std::optional<std::string>; // nothing: no file

// Another writer holds the lock for one read and one rewrite; far longer means it hangs.
constexpr auto kLockWait = 5s;
// A text shorter than the program last held is read again while the file was written
// within kSettling, at most for kSettleCap; a file still short and at rest was shortened on
// purpose, one still empty and still written is not rewritten at all. An editor that
// truncates and then writes takes milliseconds, but a loaded machine
// can hold it between the two for far longer: only a deliberate shortening pays the wait.
constexpr std::chrono::milliseconds kSettling{2000};
constexpr std::chrono::milliseconds kSettleCap{2000};
constexpr std::chrono::milliseconds kSettlePause{5};
// Rewrites started over because the file changed under them before the program gives up.
constexpr int kAttempts = 20;

void logNotWritten(Context &ctx, const std::string &path, const std::string &what, const std::string &why)
{
    _log(ctx, "Nelze zapsat do souboru " + path + " (" + why + "), " + what + " se nezapíše", "0");
}

bool shortRead(const FileText &text, std::size_t held)
{
    const std::size_t size = text ? text->size() : 0;
    return size < held || (text && text->empty());
}

bool writtenJustNow(const std::string &path)
{
    const std::optional<FileIdentity> identity = fileIdentity(path);
    const std::int64_t settlingNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kSettling).count();
    // A file that is not there is at rest: writing a fresh one loses nobody's keys.
    return identity && fileClockNowNs() - identity->modifiedNs < settlingNs;
}

bool emptied(const FileText &text)
{
    return text && text->empty();
}

// The file's text, read again while it reads shorter than held and is still being written.
// Still empty and still being written at the cap: nothing is settled (nullopt), since a
// rewrite of it would keep the program's key alone. A shorter text is taken as it is then.
using Deadline = std::chrono::steady_clock::time_point;

std::expected<std::optional<FileText>, std::string> settledText(const std::string &path, std::size_t held,
                                                                Deadline deadline)
{
    for (;;) {
        auto read = readWholeFile(path);
        if (!read)
            return std::unexpected(read.error());
        if (!shortRead(*read, held) || !writtenJustNow(path))
            return std::optional<FileText>(std::move(*read));
        if (std::chrono::steady_clock::now() >= deadline)
            return emptied(*read) ? std::optional<FileText>() : std::optional<FileText>(std::move(*read));
        std::this_thread::sleep_for(kSettlePause);
    }
}

enum class Step { Done, Failed, Again };

Step rewriteOnce(Context &ctx, const std::string &path, const std::string &what, const SettingsEdit &edit,
                 Deadline settleBy)
{
    SettingsCache &cache = ctx.state.settingsCache;
    const auto settled = settledText(path, cache.heldSize(path), settleBy);
    if (!settled) {
        _log(ctx, "Nelze přečíst soubor " + path + " (" + settled.error() + "), " + what + " se nezapíše", "0");
        return Step::Failed;
    }
    if (!*settled)
        return Step::Again;
    const FileText *base = &**settled;
    const std::optional<std::string> text = edit(base->value_or(std::string()));
    if (!text)
        return Step::Done;
    if (*base) {
        if (auto refusal = rewriteRefusal(path)) {
            logNotWritten(ctx, path, what, *refusal);
            return Step::Failed;
        }
    }
    const auto unchanged = [&] {
        const auto now = readWholeFile(path);
        return now && *now == *base;
    };
    auto replaced = replaceFileContentIf(path, *text, unchanged);
    if (!replaced) {
        logNotWritten(ctx, path, what, replaced.error());
        return Step::Failed;
    }
    if (!*replaced)
        return Step::Again;
    cache.noteHeld(path, text->size());
    return Step::Done;
}

} // namespace

bool rewriteSettingsFile(Context &ctx, const std::string &path, const std::string &what, const SettingsEdit &edit)
{
    // Nothing to change needs no lock (and leaves no lock file behind).
    const auto first = readWholeFile(path);
    if (first && !edit(first->value_or(std::string())))
        return true;
    auto lock = lockFile(path + ".lock", kLockWait);
    if (!lock) {
        logNotWritten(ctx, path, what, lock.error());
        return false;
    }
    // One wait for the whole rewrite, however often it starts over.
    const Deadline settleBy = std::chrono::steady_clock::now() + kSettleCap;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        switch (rewriteOnce(ctx, path, what, edit, settleBy)) {
        case Step::Done:
            return true;
        case Step::Failed:
            return false;
        case Step::Again:
            break;
        }
    }
    logNotWritten(ctx, path, what, "soubor se během zápisu stále mění");
    return false;
}

} // namespace zuna
