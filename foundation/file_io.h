// Files opened by UTF-8 path, whole-file reads and the rewrite that loses nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuna {

// fopen by a UTF-8 path (wide on Windows, so Czech letters in a folder name work).
std::FILE *openFile(const std::string &path, const char *mode);

// Opens made through openFile since the program started (a figure for tests and benchmarks).
std::uint64_t fileOpenCount();

// The whole content of a file; nullopt when there is no file; the reason when the file
// exists but cannot be read whole.
std::expected<std::optional<std::string>, std::string> readWholeFile(const std::string &path);

// What tells one version of a file from another without reading it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0; // inode or file index
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // since the epoch of the system's file clock
    std::int64_t changedNs = 0;  // status change (POSIX) or creation (Windows)
    bool operator==(const FileIdentity &) const = default;
};
// nullopt when there is no such file.
std::optional<FileIdentity> fileIdentity(const std::string &path);
// Now, on the clock of fileIdentity's times.
std::int64_t fileClockNowNs();

// The settings file a cache keeps: on POSIX the file is held open, so that telling whether it
// changed costs an fstat and no path lookup; on Windows the path is looked up each time, as an
// open file there would stand in the way of a rename over it.
class HeldFile {
  public:
    explicit HeldFile(std::string path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Lets go of the old file, opens what the path names now and reads it whole: nullopt
    // when there is no file, the reason when it cannot be read. readIdentity() tells which
    // version was read (nullopt when none or when it changed during the read).
    std::expected<std::optional<std::string>, std::string> reload();
    const std::optional<FileIdentity> &readIdentity() const { return m_readIdentity; }

    // The identity of the file the path names now, as fileIdentity(path) would give it. The
    // held file answers while it is still linked, and the path was no symbolic link; a file
    // renamed away or over, or deleted, changes its status-change time or its link count,
    // either of which sends the question to the path. Safe from several threads at once.
    std::optional<FileIdentity> current() const;

  private:
    void release();

    const std::string m_path;
    std::optional<FileIdentity> m_readIdentity;
    int m_descriptor = -1; // POSIX only
};

// Replaces the content of path so that a crash leaves the old or the new content: the new
// text goes to a temporary file beside the target, made new for this call alone (so that
// writers of the same file at once each rename a whole text of their own into place), is
// flushed and synced, and renamed over it. A symbolic link stays a link and its target gets
// the change; the target keeps its mode (and owner where we may). The reason when it could
// not be done; the temporary file is gone either way.
std::expected<void, std::string> replaceFileContent(const std::string &path, std::string_view content);

// replaceFileContent that asks unchanged() once the new text is on disk, just before the
// rename: when it answers false nothing is replaced and the answer is false (the caller
// starts over from the file as it is now).
std::expected<bool, std::string> replaceFileContentIf(const std::string &path, std::string_view content,
                                                      const std::function<bool()> &unchanged);

// Why a rewrite of the existing file path would not keep it as it is, in Czech: it is
// read-only (no write permission for this process, or none for anyone; on Windows the
// read-only attribute), or (POSIX) it belongs to another user and this process may not give
// the new file back to that owner. Nothing when it may be rewritten or does not exist.
std::optional<std::string> rewriteRefusal(const std::string &path);

namespace detail {
// Called by the platform parts for every open.
void countFileOpen();
} // namespace detail

} // namespace zuna
