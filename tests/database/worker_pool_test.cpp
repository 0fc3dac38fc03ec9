// Worker threads pulling batches from a bounded queue.
#include "database/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <set>
#include <system_error>

namespace zuna {
namespace {

using namespace std::chrono_literals;

// Waits, without timing, until the pool has run everything.
void waitUntilIdle(const WorkerPool &pool)
{
    for (;;) {
        const WorkerPool::Stamp seen = pool.stamp(); // before the look, so no end is missed
        if (pool.idle())
            return;
        pool.waitForChange(seen, 24h);
    }
}

// Batches block until released; records who ran what.
struct Blocked {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::set<std::pair<std::size_t, std::size_t>> ran; // worker, the batch's first position
    std::atomic<int> startedCount{0};
    std::latch started{2}; // the first two batches have started

    WorkerPool::Work work()
    {
        return [this](std::size_t worker, ScriptSpan batch) {
            if (++startedCount <= 2)
                started.count_down();
            released.wait();
            std::lock_guard lock(mutex);
            ran.emplace(worker, batch.first);
        };
    }
};

TEST(WorkerPoolTest, QueueHoldsAtMostItsDepthAndEveryBatchRunsOnAWorker)
{
    Blocked b;
    WorkerPool pool(2, 2, b.work());
    ASSERT_TRUE(pool.tryPush({1, 2}));
    ASSERT_TRUE(pool.tryPush({2, 3}));
    b.started.wait(); // both workers hold a batch: the queue is empty again
    EXPECT_TRUE(pool.tryPush({3, 4}));
    EXPECT_TRUE(pool.tryPush({4, 5}));
    EXPECT_FALSE(pool.tryPush({5, 6}));
    EXPECT_FALSE(pool.idle());

    b.release.set_value();
    waitUntilIdle(pool);
    std::set<std::size_t> batches;
    for (const auto &[worker, first] : b.ran) {
        EXPECT_LT(worker, 2u);
        batches.insert(first);
    }
    EXPECT_EQ(batches, (std::set<std::size_t>{1, 2, 3, 4}));
    EXPECT_EQ(pool.stamp().ended, 4u);
}

// The queue is a ring: batches pushed across its wrap keep their order and none is lost.
TEST(WorkerPoolTest, OneWorkerRunsBatchesInTheirOrderAcrossTheRingsWrap)
{
    std::vector<std::size_t> ran;
    WorkerPool pool(1, 3, [&](std::size_t, ScriptSpan batch) { ran.push_back(batch.first); });
    std::vector<std::size_t> pushed;
    for (std::size_t i = 0; i < 50;) {
        if (pool.tryPush({i, i + 1}))
            pushed.push_back(i++);
        else
            pool.waitForRoom(pool.stamp(), 24h);
    }
    waitUntilIdle(pool);
    EXPECT_EQ(ran, pushed);
}

TEST(WorkerPoolTest, DiscardedBatchesNeverRun)
{
    Blocked b;
    WorkerPool pool(2, 4, b.work());
    ASSERT_TRUE(pool.tryPush({1, 2}));
    ASSERT_TRUE(pool.tryPush({2, 3}));
    b.started.wait();
    ASSERT_TRUE(pool.tryPush({3, 4}));
    pool.discardQueued();
    b.release.set_value();
    waitUntilIdle(pool);
    EXPECT_EQ(b.ran.size(), 2u);
    EXPECT_EQ(pool.stamp().ended, 2u);
}

// The runner sleeps on the pool between rounds of UI events; a batch's end must wake it.
// The batch ends only once the waiter sleeps, and the waiter's timeout is far beyond any
// run of the suite: only the batch's end can wake it.
TEST(WorkerPoolTest, BatchEndWakesTheWaiterBeforeItsTimeout)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerPool pool(1, 1, [released](std::size_t, ScriptSpan) { released.wait(); });
    ASSERT_TRUE(pool.tryPush({0, 1}));
    const WorkerPool::Stamp seen = pool.stamp();
    std::thread releaser([&] {
        while (pool.waiting() == 0)
            std::this_thread::yield();
        release.set_value();
    });
    EXPECT_TRUE(pool.waitForChange(seen, 24h));
    releaser.join();
    EXPECT_NE(pool.stamp().ended, seen.ended);
}

// A hand-off to the producer's thread wakes both of its waits, also one that came between
// the stamp and the wait; the timeouts are far beyond any run of the suite.
TEST(WorkerPoolTest, WakeEndsTheProducersWaitsBeforeTheirTimeout)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::latch started{1};
    WorkerPool pool(1, 1, [&started, released](std::size_t, ScriptSpan batch) {
        if (batch.first == 0)
            started.count_down();
        released.wait();
    });
    ASSERT_TRUE(pool.tryPush({0, 1}));
    started.wait();
    ASSERT_TRUE(pool.tryPush({1, 2})); // the queue is full while the first batch runs

    WorkerPool::Stamp seen = pool.stamp();
    pool.wake();
    EXPECT_TRUE(pool.waitForRoom(seen, 24h));
    seen = pool.stamp();
    std::thread waker([&] {
        while (pool.waiting() == 0)
            std::this_thread::yield();
        pool.wake();
    });
    EXPECT_TRUE(pool.waitForChange(seen, 24h));
    waker.join();
    EXPECT_EQ(pool.stamp().ended, 0u);
    release.set_value();
}

TEST(WorkerPoolTest, ThreadThatCannotStartEndsTheStartedOnesAndIsReported)
{
    int started = 0;
    const auto failThird = [&](std::function<void()> body) {
        if (++started == 3)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread cannot be created");
        return std::thread(std::move(body));
    };
    // A running std::thread left behind would end the test program.
    WorkerPool pool(4, 8, [](std::size_t, ScriptSpan) {}, failThird);
    ASSERT_TRUE(pool.startFailure().has_value());
    EXPECT_NE(pool.startFailure()->find("thread cannot be created"), std::string::npos);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_FALSE(pool.tryPush({0, 1}));
    EXPECT_EQ(started, 3);
}

TEST(WorkerPoolTest, DestructorLetsQueuedBatchesFinish)
{
    std::atomic<int> done{0};
    {
        WorkerPool pool(2, 8, [&](std::size_t, ScriptSpan) { ++done; });
        for (std::size_t i = 0; i < 6; ++i)
            ASSERT_TRUE(pool.tryPush({i, i + 1}));
    }
    EXPECT_EQ(done.load(), 6);
}

} // namespace
} // namespace zuna
