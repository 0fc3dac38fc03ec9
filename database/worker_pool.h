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

    // What a waiting producer may have to act on: batches that have ended, and wakes from
    // outside (a hand-off to the producer's thread). Take a stamp before serving the UI, then
    // wait with it, so that nothing that came in between is slept through.
    struct Stamp {
        std::uint64_t ended = 0;
        std::uint64_t wakes = 0;
    };
    Stamp stamp() const;
    // Ends the current or next wait of the producer; callable from any thread.
    void wake();
    // Returns once a batch has ended or a wake came since the stamp (true), or after
    // timeout (false).
    bool waitForChange(Stamp seen, std::chrono::microseconds timeout) const;
    // Returns once the queue is half empty or a wake came since the stamp (true), or after
    // timeout (false).
    bool waitForRoom(Stamp seen, std::chrono::microseconds timeout) const;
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
    std::uint64_t m_ended = 0;
    std::uint64_t m_wakes = 0;
    mutable int m_waitingForChange = 0;
    mutable int m_waitingForRoom = 0;
    bool m_stopping = false;
    std::optional<std::string> m_startFailure;
};

} // namespace zuna
