#include "threads/thread_pool.h"

#include <csignal>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

namespace {

// A worker's stack: its tasks keep their data on the heap, and a small
// stack leaves the address space of a limited run (ulimit -v) to the
// image, where the default would reserve 8 MiB a thread.
constexpr std::size_t worker_stack_bytes = 1024 * 1024;

extern "C" void* run_worker(void* pool)
{
    static_cast<ThreadPool*>(pool)->work();
    return nullptr;
}

}  // namespace

ThreadPool::ThreadPool(int threads) : threads_(threads < 1 ? 1 : threads)
{
    if (threads_ == 1)
        return;
    // The workers allocate little, and seldom (a block's deflate state, a
    // tile's table): one heap for all, where the C library would reserve
    // 64 MiB of address space for each thread's own.
    mallopt(M_ARENA_MAX, 1);
    // The workers inherit the mask of the thread that starts them. Where
    // the system gives fewer threads (a process limit, little address
    // space), the run goes on with those it gave: its results do not
    // depend on the count.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    workers_.reserve(static_cast<std::size_t>(threads_));
    for (int k = 0; k < threads_; ++k) {
        pthread_t worker;
        if (pthread_create(&worker, &attributes, run_worker, this) != 0)
            break;
        workers_.push_back(worker);
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    threads_ = workers_.size() < 2 ? 1 : static_cast<int>(workers_.size());
    if (threads_ == 1)
        stop();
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
    for (const pthread_t worker : workers_)
        pthread_join(worker, nullptr);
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
