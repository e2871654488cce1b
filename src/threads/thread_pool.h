#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <pthread.h>
#include <vector>

// The run's threads: a pool of `threads` workers that take tasks in the
// order given. A pool of one thread has no worker: its tasks run at once on
// the caller's thread, so a run with -j 1 is the road of one thread. The
// workers hold every signal back, so that a signal that ends the run is
// taken by the main thread, which alone holds them around the renames.
class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return threads_; }

    // A worker's loop: the tasks in turn until the pool stops.
    void work();

    // The task's end, and what it threw, in its future.
    std::future<void> submit(std::function<void()> task);

    // part(k) for every k from 0 to count - 1, spread over the workers
    // while the caller waits; returns when all are done, rethrowing the
    // first part's exception in the order of k.
    void for_each(int count, const std::function<void(int)>& part);

private:
    void stop();

    int threads_;
    std::vector<pthread_t> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
};

// The processors this process may run on (its CPU affinity, which taskset
// and containers narrow), at least 1.
int usable_processors();
