#include "threads/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct Spread {
    int threads;
    int parts;
};

class ThreadPoolSpread : public ::testing::TestWithParam<Spread> {};

// Every part runs exactly once, whatever the threads and the parts.
TEST_P(ThreadPoolSpread, RunsEveryPartOnce)
{
    const Spread spread = GetParam();
    ThreadPool pool(spread.threads);
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(spread.parts));
    pool.for_each(spread.parts, [&](int k) { ++runs[static_cast<std::size_t>(k)]; });
    for (int k = 0; k < spread.parts; ++k)
        EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << "part " << k;
}

INSTANTIATE_TEST_SUITE_P(Spreads, ThreadPoolSpread,
                         ::testing::Values(Spread{1, 0}, Spread{1, 5}, Spread{4, 3}, Spread{4, 100},
                                           Spread{15, 1}));

// Of the parts that throw, the first in the order of k is the one that
// comes back, and only once every part has ended.
TEST(ThreadPool, RethrowsTheFirstPartsExceptionAfterEveryPart)
{
    ThreadPool pool(4);
    std::atomic<int> ended = 0;
    try {
        pool.for_each(12, [&](int k) {
            // The later parts end well after the first that throws.
            if (k > 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
            if (k == 9)
                throw std::runtime_error("part 9");
            if (k == 3)
                throw std::runtime_error("part 3");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "part 3");
    }
    EXPECT_EQ(ended.load(), 12);
}

// A pool of one thread runs its tasks on the caller's thread, at once.
TEST(ThreadPool, OfOneThreadRunsOnTheCallersThread)
{
    ThreadPool pool(1);
    EXPECT_EQ(pool.size(), 1);
    std::thread::id ran_on;
    pool.submit([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// The workers hold back every signal that ends a run, so that the main
// thread takes it.
TEST(ThreadPool, WorkersHoldEverySignal)
{
    ThreadPool pool(3);
    ASSERT_EQ(pool.size(), 3);
    std::vector<int> held(3, 0);
    pool.for_each(3, [&](int k) {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        held[static_cast<std::size_t>(k)] = sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
                                            sigismember(&mask, SIGHUP) == 1 && sigismember(&mask, SIGRTMIN) == 1;
    });
    EXPECT_EQ(held, (std::vector<int>{1, 1, 1}));
    sigset_t mine;
    pthread_sigmask(SIG_SETMASK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGTERM), 0) << "the caller's mask is its own again";
}

}  // namespace
