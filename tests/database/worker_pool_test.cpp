// Worker slots: one job per slot, first free slot first, change notifications.
#include "database/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>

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
// The job ends only once the waiter sleeps, and the waiter's timeout is far beyond any
// run of the suite: only the job's end can wake it.
TEST(WorkerPoolTest, JobEndWakesTheWaiterBeforeItsTimeout)
{
    WorkerPool pool(1);
    std::promise<void> release;
    pool.start(0, [released = release.get_future().share()] { released.wait(); });
    const std::uint64_t seen = pool.changes();
    std::thread releaser([&] {
        while (pool.waiting() == 0)
            std::this_thread::yield();
        release.set_value();
    });
    EXPECT_TRUE(pool.waitForChange(seen, 24h));
    releaser.join();
    EXPECT_NE(pool.changes(), seen);
    EXPECT_TRUE(pool.allFree());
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
    WorkerPool pool(4, failThird); // a running std::thread left behind would end the test program
    ASSERT_TRUE(pool.startFailure().has_value());
    EXPECT_NE(pool.startFailure()->find("thread cannot be created"), std::string::npos);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_FALSE(pool.freeSlot().has_value());
    EXPECT_EQ(started, 3);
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
