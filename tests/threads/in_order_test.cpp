#include "threads/in_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every item is taken once, in its order, with what its work left in the
// slot; no item's work begins while as many as the workers and one more
// wait to be taken, and without workers each item is worked just before
// it is taken.
TEST(WorkAheadInOrder, TakesEveryItemInOrderHoldingAFewSlots)
{
    for (const int threads : {1, 4}) {
        ThreadPool pool(threads);
        std::mutex counting;
        std::size_t begun = 0;
        std::size_t most_ahead = 0;
        std::vector<std::size_t> taken;
        work_ahead_in_order<std::size_t>(
            pool, 40,
            [&](std::size_t k, std::size_t& slot) {
                {
                    std::lock_guard lock(counting);
                    most_ahead = std::max(most_ahead, ++begun - taken.size());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(k % 3));
                slot = k * 7;
            },
            [&](std::size_t k, std::size_t& slot) {
                EXPECT_EQ(slot, k * 7) << "item " << k << ", " << threads << " threads";
                std::lock_guard lock(counting);
                taken.push_back(k);
            });
        ASSERT_EQ(taken.size(), 40u) << threads << " threads";
        for (std::size_t k = 0; k < taken.size(); ++k)
            EXPECT_EQ(taken[k], k) << threads << " threads";
        EXPECT_LE(most_ahead, static_cast<std::size_t>(threads == 1 ? 1 : threads + 1)) << threads << " threads";
    }
}

// A take that throws ends the walk with its exception, after the work
// still going on in slots ahead has ended: none of their slots goes while
// a worker fills it.
TEST(WorkAheadInOrder, TakeThatThrowsWaitsForTheWorkAhead)
{
    ThreadPool pool(4);
    struct Slot {
        std::atomic<bool> filled{false};
        std::atomic<int>* gone_unfilled = nullptr;
        ~Slot()
        {
            if (gone_unfilled && !filled)
                ++*gone_unfilled;
        }
    };
    std::atomic<int> gone_unfilled{0};
    EXPECT_THROW(work_ahead_in_order<Slot>(
                     pool, 10,
                     [&](std::size_t k, Slot& slot) {
                         slot.gone_unfilled = &gone_unfilled;
                         if (k > 0)
                             std::this_thread::sleep_for(std::chrono::milliseconds(50));
                         slot.filled = true;
                     },
                     [](std::size_t, Slot&) { throw std::runtime_error("taken"); }),
                 std::runtime_error);
    EXPECT_EQ(gone_unfilled.load(), 0);
}

}  // namespace
