// Worker threads that pull batches from a bounded queue; each worker keeps its own
// resources (a connection, a text buffer) by its index.
#pragma once

#include "database/script_span.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zuna {

class WorkerPool {
  public:
    // Runs one batch on the worker with this index; the batch is where it stands in the
    // script, so that the worker, not the thread that splits, copies its text. Reports its
    // own failures; one that throws is a bug and ends the program.
    using Work = std::function<void(std::size_t worker, ScriptSpan batch)>;
    // Starts a thread that runs body; throws std::system_error when it cannot (as
    // std::thread does). Tests replace it to make a later thread fail.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
    static std::thread startThread(std::function<void()> body);

    // depth: how many batches may wait for a worker. When a thread cannot be started, the
    // started ones are ended again and the pool has no worker; startFailure() tells why.
    WorkerPool(std::size_t workers, std::size_t depth, Work work, const ThreadStarter &starter = startThread);
    // Lets queued and running batches finish, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    std::size_t size() const { return m_threads.size(); }
    const std::optional<std::string> &startFailure() const { return m_startFailure; }

    // Queues the batch when there is room; false when the queue is full.
    bool tryPush(ScriptSpan batch);
    // Drops the batches no worker has taken yet.
    void discardQueued();
    // Nothing queued and nothing running.
    bool idle() const;

    // Counts the batches that have ended. waitForChange returns once the count differs
    // from seen (true), or after timeout (false); waitForRoom once the queue is half
    // empty (true), or after timeout.
    std::uint64_t changes() const;
    bool waitForChange(std::uint64_t seen, std::chrono::microseconds timeout) const;
    bool waitForRoom(std::chrono::microseconds timeout) const;
    // Threads now inside a wait of the pool (lets a test act only once a waiter sleeps).
    int waiting() const;

  private:
    void workerLoop(std::size_t worker);
    void stopThreads();
    bool hasRoomForMore() const; // with m_mutex held
    bool spinForWork(std::unique_lock<std::mutex> &lock);
    bool takeBatch(ScriptSpan &batch);

    const std::size_t m_depth;
    const Work m_work;
    mutable std::mutex m_mutex;
    std::condition_variable m_workToDo;
    mutable std::condition_variable m_changed;
    std::vector<ScriptSpan> m_ring; // the queue: m_count batches from m_head on
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::vector<std::thread> m_threads;
    std::size_t m_running = 0;
    std::atomic<std::size_t> m_looking{0}; // workers without work that look for some before they sleep
    std::size_t m_sleeping = 0; // workers asleep until work comes
    std::atomic<std::size_t> m_queued{0}; // m_count, read without the lock
    std::atomic<bool> m_stopFlag{false};
    std::uint64_t m_changes = 0;
    mutable int m_waitingForChange = 0;
    mutable int m_waitingForRoom = 0;
    bool m_stopping = false;
    std::optional<std::string> m_startFailure;
};

} // namespace zuna
