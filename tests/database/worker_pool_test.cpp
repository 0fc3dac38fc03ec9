// Worker slots: one job per slot, first free slot first, change notifications.
#include "database/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace zuna {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPoolTest, SlotIsBusyUntilItsJobEndsAndFreeSlotsComeInOrder)
{
    WorkerPool pool(3);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_EQ(pool.freeSlot(), 0u);
    pool.start(0, [released] { released.wait(); });
    EXPECT_EQ(pool.freeSlot(), 1u);
    pool.start(1, [released] { released.wait(); });
    EXPECT_EQ(pool.freeSlot(), 2u);
    EXPECT_FALSE(pool.allFree());

    const std::uint64_t seen = pool.changes();
    release.set_value();
    while (!pool.allFree())
        pool.waitForChange(seen, 1000ms);
    EXPECT_EQ(pool.freeSlot(), 0u);
    EXPECT_GE(pool.changes(), seen + 2);
}

TEST(WorkerPoolTest, JobsRunOnTheSlotsOwnThread)
{
    WorkerPool pool(2);
    std::promise<std::thread::id> first;
    std::promise<std::thread::id> second;
    pool.start(0, [&] { first.set_value(std::this_thread::get_id()); });
    const std::thread::id a = first.get_future().get();
    while (!pool.allFree())
        pool.waitForChange(pool.changes(), 10ms);
    pool.start(0, [&] { second.set_value(std::this_thread::get_id()); });
    EXPECT_EQ(second.get_future().get(), a);
    EXPECT_NE(a, std::this_thread::get_id());
}

// The runner sleeps on the pool between rounds of UI events; a job's end must wake it.
TEST(WorkerPoolTest, JobEndWakesTheWaiterBeforeItsTimeout)
{
    WorkerPool pool(1);
    std::promise<void> release;
    pool.start(0, [released = release.get_future().share()] { released.wait(); });
    const std::uint64_t seen = pool.changes();
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        release.set_value();
    });
    const auto start = std::chrono::steady_clock::now();
    pool.waitForChange(seen, 30s);
    const auto waited = std::chrono::steady_clock::now() - start;
    releaser.join();
    EXPECT_LT(waited, 10s); // woken by the end, not by the timeout
    EXPECT_NE(pool.changes(), seen);
    EXPECT_TRUE(pool.allFree());
}

TEST(WorkerPoolTest, DestructorLetsStartedJobsFinish)
{
    std::atomic<int> done{0};
    {
        WorkerPool pool(2);
        pool.start(0, [&] {
            std::this_thread::sleep_for(20ms);
            ++done;
        });
        pool.start(1, [&] { ++done; });
    }
    EXPECT_EQ(done.load(), 2);
}

} // namespace
} // namespace zuna
