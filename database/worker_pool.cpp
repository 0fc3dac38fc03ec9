// Worker threads pulling batches from a bounded queue.
#include "database/worker_pool.h"

#include <exception>
#include <thread>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zuna {

namespace {

// How long a worker without work looks for more before it sleeps, and how long of that it
// keeps its core before it lets other threads (the splitter above all) run between looks.
constexpr std::chrono::microseconds kSpin{50};
constexpr std::chrono::microseconds kPause{5};

void cpuRelax()
{
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

std::thread WorkerPool::startThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

WorkerPool::WorkerPool(std::size_t workers, std::size_t depth, Work work, const ThreadStarter &starter)
    : m_depth(depth > 0 ? depth : 1), m_work(std::move(work)), m_ring(m_depth)
{
    m_threads.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i)
            m_threads.push_back(starter([this, i] { workerLoop(i); }));
    } catch (const std::exception &e) {
        // A std::thread left running would end the program when the pool goes.
        m_startFailure = e.what();
        stopThreads();
        m_threads.clear();
    }
}

WorkerPool::~WorkerPool()
{
    stopThreads();
}

void WorkerPool::stopThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_stopFlag.store(true, std::memory_order_release);
    }
    m_workToDo.notify_all();
    for (std::thread &thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

bool WorkerPool::tryPush(ScriptSpan batch)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_threads.empty() || m_count >= m_depth)
            return false;
        m_ring[(m_head + m_count) % m_depth] = batch;
        ++m_count;
        m_queued.store(m_count, std::memory_order_release);
        // Workers that look for work take batches without a wake; a sleeper is woken once
        // more batches wait than workers look, so none sleeps beside a filling queue.
        wake = m_sleeping > 0 && m_count > m_looking.load(std::memory_order_acquire);
    }
    if (wake)
        m_workToDo.notify_one();
    return true;
}

void WorkerPool::discardQueued()
{
    std::lock_guard lock(m_mutex);
    m_count = 0;
    m_queued.store(0, std::memory_order_release);
}

bool WorkerPool::idle() const
{
    std::lock_guard lock(m_mutex);
    return m_count == 0 && m_running == 0;
}

WorkerPool::Stamp WorkerPool::stamp() const
{
    std::lock_guard lock(m_mutex);
    return Stamp{m_ended, m_wakes};
}

void WorkerPool::wake()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_wakes;
    }
    m_changed.notify_all();
}

bool WorkerPool::waitForChange(Stamp seen, std::chrono::microseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    ++m_waitingForChange;
    const bool changed =
        m_changed.wait_for(lock, timeout, [&] { return m_ended != seen.ended || m_wakes != seen.wakes; });
    --m_waitingForChange;
    return changed;
}

bool WorkerPool::hasRoomForMore() const
{
    return m_count <= m_depth / 2;
}

bool WorkerPool::waitForRoom(Stamp seen, std::chrono::microseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    ++m_waitingForRoom;
    const bool room = m_changed.wait_for(
        lock, timeout, [&] { return hasRoomForMore() || m_threads.empty() || m_wakes != seen.wakes; });
    --m_waitingForRoom;
    return room;
}

int WorkerPool::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waitingForChange + m_waitingForRoom;
}

// A worker without work looks for a new batch for a short while before it sleeps: when
// the server answers at once, the splitter hands out batches more slowly than the workers
// run them, and a sleep and a wake per batch would cost more than the batch. It takes the
// lock only when there is work, and only when the lock is free, so that looking workers
// never hold up the splitter; after the first few microseconds it yields between looks, so
// that on a loaded machine the looking workers do not take the splitter's core. True with
// the lock held and work (or the end) waiting.
bool WorkerPool::spinForWork(std::unique_lock<std::mutex> &lock)
{
    const auto start = std::chrono::steady_clock::now();
    bool yielding = false;
    for (int round = 0;; ++round) {
        const bool something = m_queued.load(std::memory_order_acquire) > 0 || m_stopFlag.load(std::memory_order_acquire);
        if (something && lock.try_lock()) {
            if (m_count > 0 || m_stopping)
                return true;
            lock.unlock();
        }
        if (yielding || round % 64 == 63) {
            const auto spent = std::chrono::steady_clock::now() - start;
            if (spent > kSpin)
                return false;
            yielding = spent > kPause;
        }
        if (yielding)
            std::this_thread::yield();
        else
            cpuRelax();
    }
}

// Takes the next batch into batch; false when the pool stops.
bool WorkerPool::takeBatch(ScriptSpan &batch)
{
    std::unique_lock lock(m_mutex, std::defer_lock);
    m_looking.fetch_add(1, std::memory_order_acq_rel);
    const bool found = spinForWork(lock);
    m_looking.fetch_sub(1, std::memory_order_acq_rel);
    if (!found) {
        lock.lock();
        ++m_sleeping;
        m_workToDo.wait(lock, [&] { return m_count > 0 || m_stopping; });
        --m_sleeping;
    }
    if (m_count == 0)
        return false;
    batch = m_ring[m_head];
    m_head = (m_head + 1) % m_depth;
    --m_count;
    m_queued.store(m_count, std::memory_order_release);
    ++m_running;
    const bool roomNow = m_waitingForRoom > 0 && m_count == m_depth / 2;
    lock.unlock();
    if (roomNow)
        m_changed.notify_all();
    return true;
}

void WorkerPool::workerLoop(std::size_t worker)
{
    ScriptSpan batch;
    while (takeBatch(batch)) {
        m_work(worker, batch);
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            ++m_ended;
            // A producer that waits for room is woken only once the queue is half empty.
            wake = m_waitingForChange > 0 || (m_waitingForRoom > 0 && hasRoomForMore());
        }
        if (wake)
            m_changed.notify_all();
    }
}

} // namespace zuna
