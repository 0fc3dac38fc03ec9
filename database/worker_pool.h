// A fixed number of worker threads, one per slot; a slot runs one job at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuna {

class WorkerPool {
  public:
    // Jobs report their own failures; one that throws is a bug and ends the program.
    using Job = std::function<void()>;

    // Starts a thread that runs body; throws std::system_error when it cannot (as
    // std::thread does). Tests replace it to make a later thread fail.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
    static std::thread startThread(std::function<void()> body);

    // When a thread cannot be started, the started ones are ended again and the pool has no
    // slot; startFailure() tells why.
    explicit WorkerPool(std::size_t slots, const ThreadStarter &starter = startThread);
    // Lets started jobs finish, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    std::size_t size() const { return m_slots.size(); }
    const std::optional<std::string> &startFailure() const { return m_startFailure; }
    // The first slot in slot order without a job; nullopt while every slot is busy.
    std::optional<std::size_t> freeSlot() const;
    bool allFree() const;
    // Starts job on a slot that freeSlot() returned.
    void start(std::size_t slot, Job job);

    // Counts the jobs that have ended; waitForChange returns once the count differs from
    // seen, or after timeout.
    std::uint64_t changes() const;
    // True when woken by a change, false after the timeout.
    bool waitForChange(std::uint64_t seen, std::chrono::microseconds timeout) const;
    // Threads now inside waitForChange (lets a test act only once a waiter sleeps).
    int waiting() const;

  private:
    struct Slot {
        std::thread thread;
        std::condition_variable wake;
        Job job;
        bool busy = false;
    };

    void workerLoop(Slot &slot);
    void finished(Slot &slot);
    void stopThreads();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::uint64_t m_changes = 0;
    mutable int m_waiting = 0;
    bool m_stopping = false;
    std::optional<std::string> m_startFailure;
};

} // namespace zuna
