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
        const std::uint64_t seen = pool.changes(); // before the look, so no end is missed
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
    std::set<std::pair<std::size_t, std::string>> ran;
    std::atomic<int> startedCount{0};
    std::latch started{2}; // the first two batches have started

    WorkerPool::Work work()
    {
        return [this](std::size_t worker, std::string &batch) {
            if (++startedCount <= 2)
                started.count_down();
            released.wait();
            std::lock_guard lock(mutex);
            ran.emplace(worker, batch);
        };
    }
};

TEST(WorkerPoolTest, QueueHoldsAtMostItsDepthAndEveryBatchRunsOnAWorker)
{
    Blocked b;
    WorkerPool pool(2, 2, b.work());
    std::string batch = "a";
    ASSERT_TRUE(pool.tryPush(batch));
    batch = "b";
    ASSERT_TRUE(pool.tryPush(batch));
    b.started.wait(); // both workers hold a batch: the queue is empty again
    for (const char *text : {"c", "d"}) {
        batch = text;
        EXPECT_TRUE(pool.tryPush(batch));
    }
    batch = "e";
    EXPECT_FALSE(pool.tryPush(batch));
    EXPECT_EQ(batch, "e"); // untouched when refused
    EXPECT_FALSE(pool.idle());

    b.release.set_value();
    waitUntilIdle(pool);
    std::set<std::string> texts;
    for (const auto &[worker, text] : b.ran) {
        EXPECT_LT(worker, 2u);
        texts.insert(text);
    }
    EXPECT_EQ(texts, (std::set<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(pool.changes(), 4u);
}

TEST(WorkerPoolTest, FinishedBatchesGiveTheirBuffersBack)
{
    WorkerPool pool(1, 4, [](std::size_t, std::string &) {});
    std::string batch(100000, 'x');
    ASSERT_TRUE(pool.tryPush(batch));
    waitUntilIdle(pool);
    batch = "small";
    ASSERT_TRUE(pool.tryPush(batch));
    EXPECT_TRUE(batch.empty());
    EXPECT_GE(batch.capacity(), 100000u);
    waitUntilIdle(pool);
}

TEST(WorkerPoolTest, DiscardedBatchesNeverRun)
{
    Blocked b;
    WorkerPool pool(2, 4, b.work());
    for (const char *text : {"a", "b"}) {
        std::string batch = text;
        ASSERT_TRUE(pool.tryPush(batch));
    }
    b.started.wait();
    std::string batch = "c";
    ASSERT_TRUE(pool.tryPush(batch));
    pool.discardQueued();
    b.release.set_value();
    waitUntilIdle(pool);
    EXPECT_EQ(b.ran.size(), 2u);
    EXPECT_EQ(pool.changes(), 2u);
}

// The runner sleeps on the pool between rounds of UI events; a batch's end must wake it.
// The batch ends only once the waiter sleeps, and the waiter's timeout is far beyond any
// run of the suite: only the batch's end can wake it.
TEST(WorkerPoolTest, BatchEndWakesTheWaiterBeforeItsTimeout)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerPool pool(1, 1, [released](std::size_t, std::string &) { released.wait(); });
    std::string batch = "a";
    ASSERT_TRUE(pool.tryPush(batch));
    const std::uint64_t seen = pool.changes();
    std::thread releaser([&] {
        while (pool.waiting() == 0)
            std::this_thread::yield();
        release.set_value();
    });
    EXPECT_TRUE(pool.waitForChange(seen, 24h));
    releaser.join();
    EXPECT_NE(pool.changes(), seen);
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
    WorkerPool pool(4, 8, [](std::size_t, std::string &) {}, failThird);
    ASSERT_TRUE(pool.startFailure().has_value());
    EXPECT_NE(pool.startFailure()->find("thread cannot be created"), std::string::npos);
    EXPECT_EQ(pool.size(), 0u);
    std::string batch = "a";
    EXPECT_FALSE(pool.tryPush(batch));
    EXPECT_EQ(started, 3);
}

TEST(WorkerPoolTest, DestructorLetsQueuedBatchesFinish)
{
    std::atomic<int> done{0};
    {
        WorkerPool pool(2, 8, [&](std::size_t, std::string &) { ++done; });
        for (int i = 0; i < 6; ++i) {
            std::string batch = "x";
            ASSERT_TRUE(pool.tryPush(batch));
        }
    }
    EXPECT_EQ(done.load(), 6);
}

} // namespace
} // namespace zuna
