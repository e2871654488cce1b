#pragma once

#include "threads/thread_pool.h"

#include <cstddef>
#include <deque>
#include <future>

// Items 0 to count - 1 worked on the pool a few ahead of the one in hand
// and taken on the calling thread in their order: work(k, slot) fills a
// slot on a worker, take(k, slot) uses it here. A slot for each worker
// and one more are held at once; a pool without workers works each item
// just before it is taken. Should take throw, the work still going is
// waited for before its slots go.
template <typename Slot, typename Work, typename Take>
void work_ahead_in_order(ThreadPool& pool, std::size_t count, Work work, Take take)
{
    struct Ahead {
        Slot slot;
        std::future<void> done;
    };
    // A deque keeps the slots in place as others come and go.
    std::deque<Ahead> ahead;
    struct Waiting {
        std::deque<Ahead>& ahead;
        ~Waiting()
        {
            for (Ahead& item : ahead)
                if (item.done.valid())
                    item.done.wait();
        }
    } waiting{ahead};
    const std::size_t held = pool.size() > 1 ? static_cast<std::size_t>(pool.size()) + 1 : 1;
    std::size_t next = 0;
    for (std::size_t k = 0; k < count; ++k) {
        while (next < count && ahead.size() < held) {
            Ahead& item = ahead.emplace_back();
            item.done = pool.submit([&work, &slot = item.slot, at = next] { work(at, slot); });
            ++next;
        }
        Ahead& front = ahead.front();
        front.done.get();
        take(k, front.slot);
        ahead.pop_front();
    }
}
