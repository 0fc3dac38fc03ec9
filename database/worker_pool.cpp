// Worker threads with one job per slot.
#include "database/worker_pool.h"

#include <cassert>
#include <exception>

namespace zuna {

std::thread WorkerPool::startThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

WorkerPool::WorkerPool(std::size_t slots, const ThreadStarter &starter)
{
    m_slots.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i)
        m_slots.push_back(std::make_unique<Slot>());
    try {
        for (auto &slot : m_slots)
            slot->thread = starter([this, s = slot.get()] { workerLoop(*s); });
    } catch (const std::exception &e) {
        // A std::thread left running would end the program when the pool goes.
        m_startFailure = e.what();
        stopThreads();
        m_slots.clear();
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
    }
    for (auto &slot : m_slots)
        slot->wake.notify_one();
    for (auto &slot : m_slots) {
        if (slot->thread.joinable())
            slot->thread.join();
    }
}

std::optional<std::size_t> WorkerPool::freeSlot() const
{
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i]->busy)
            return i;
    }
    return std::nullopt;
}

bool WorkerPool::allFree() const
{
    std::lock_guard lock(m_mutex);
    for (const auto &slot : m_slots) {
        if (slot->busy)
            return false;
    }
    return true;
}

void WorkerPool::start(std::size_t slot, Job job)
{
    Slot &s = *m_slots.at(slot);
    {
        std::lock_guard lock(m_mutex);
        assert(!s.busy && "a slot runs one job at a time");
        s.job = std::move(job);
        s.busy = true;
    }
    s.wake.notify_one();
}

std::uint64_t WorkerPool::changes() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

bool WorkerPool::waitForChange(std::uint64_t seen, std::chrono::microseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    const bool changed = m_changed.wait_for(lock, timeout, [&] { return m_changes != seen; });
    --m_waiting;
    return changed;
}

int WorkerPool::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void WorkerPool::workerLoop(Slot &slot)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            slot.wake.wait(lock, [&] { return slot.job || m_stopping; });
            if (!slot.job)
                return;
            job = std::move(slot.job);
            slot.job = nullptr;
        }
        job();
        job = nullptr; // the batch's memory goes before the slot is offered again
        finished(slot);
    }
}

void WorkerPool::finished(Slot &slot)
{
    {
        std::lock_guard lock(m_mutex);
        slot.busy = false;
        ++m_changes;
    }
    m_changed.notify_all();
}

} // namespace zuna
