// An exclusive lock between processes, held on a lock file beside the file it guards.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace zuna {

// Held from a successful lockFile until it is destroyed. The lock file itself stays: removing
// it would let a third writer lock a new file while the second still holds the old one.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(FileLock &&other) noexcept : m_handle(std::exchange(other.m_handle, kNone)) {}
    FileLock &operator=(FileLock &&other) noexcept
    {
        if (this != &other) {
            release();
            m_handle = std::exchange(other.m_handle, kNone);
        }
        return *this;
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_handle != kNone; }

  private:
    friend std::expected<FileLock, std::string> lockFile(const std::string &path, std::chrono::milliseconds wait);
    static constexpr std::intptr_t kNone = -1;
    explicit FileLock(std::intptr_t handle) : m_handle(handle) {}
    void release();

    std::intptr_t m_handle = kNone; // a POSIX descriptor or a Windows handle
};

// Takes the exclusive lock of the lock file path (created when missing), waiting at most
// wait while another process, or another lockFile in this one, holds it. The reason when
// the file cannot be opened or stays locked.
std::expected<FileLock, std::string> lockFile(const std::string &path, std::chrono::milliseconds wait);

namespace detail {
// The platform parts: open (or create) the lock file; try the lock once (false while
// another holds it); close, which lets go of a lock held through it.
std::expected<std::intptr_t, std::string> openLockFile(const std::string &path);
std::expected<bool, std::string> tryLockFile(std::intptr_t handle);
void closeLockFile(std::intptr_t handle);
} // namespace detail

} // namespace zuna
