#include "threads/thread_pool.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>

ThreadPool::ThreadPool(int threads) : threads_(threads < 1 ? 1 : threads)
{
    if (threads_ == 1)
        return;
    // The workers inherit the mask of the thread that starts them.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        for (int k = 0; k < threads_; ++k)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        stop();
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ThreadPool::~ThreadPool()
{
    stop();
}

void ThreadPool::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        if (worker.joinable())
            worker.join();
    workers_.clear();
}

std::future<void> ThreadPool::submit(std::function<void()> task)
{
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (workers_.empty()) {
        packaged();
        return done;
    }
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void ThreadPool::for_each(int count, const std::function<void(int)>& part)
{
    std::vector<std::future<void>> parts;
    parts.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        parts.push_back(submit([&part, k] { part(k); }));
    // Every part ends before any exception leaves, since they all use
    // what the caller holds.
    for (std::future<void>& done : parts)
        done.wait();
    for (std::future<void>& done : parts)
        done.get();
}

void ThreadPool::work()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

int usable_processors()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    const int count = CPU_COUNT(&allowed);
    return count < 1 ? 1 : count;
}
