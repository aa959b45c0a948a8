// Worker threads of the calibration library: one job at a time, items handed
// out through an atomic counter.
#include "common/calib_workers.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The cap counts the calling thread too, so the pool starts at most 7 helpers.
const int32_t kMaxThreads = 8;

// Counts the CPUs in the affinity mask; a failed query gives 1, which means no helpers and serial
// runs.
int32_t usable_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int32_t n = (int32_t)CPU_COUNT(&set);
    return n < 1 ? 1 : n > kMaxThreads ? kMaxThreads : n;
}

// run() publishes a job under the mutex, then takes items beside the helpers. epoch tells a
// sleeping helper that a job is new, open whether it may still join, active how many helpers are
// inside.
class Pool
{
public:
    static Pool& get()
    {
        static Pool pool;
        return pool;
    }

    int32_t threads() const { return (int32_t)helpers.size() + 1; }

    void run(int32_t count, void (*item)(void*, int32_t), void* context)
    {
        bool idle = false;
        // A call made from inside an item, or while another thread's job runs, finds busy set and
        // does its items inline instead of waiting.
        if (count <= 1 || helpers.empty() || !busy.compare_exchange_strong(idle, true)) {
            for (int32_t i = 0; i < count; ++i) item(context, i);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = {item, context, count};
            next.store(0);
            open = true;
            ++epoch;
        }
        wake.notify_all();
        work(job);
        {
            // Every item is taken; wait for the helpers still running one.
            std::unique_lock<std::mutex> lock(mutex);
            // Once open is false and active is 0, no helper can touch next or context, so the
            // caller may release context and the next job may reset the counter.
            open = false;
            left.wait(lock, [this] { return active == 0; });
        }
        busy.store(false);
    }

private:
    struct Job {
        void (*item)(void*, int32_t);
        void* context;
        int32_t count;
    };

    Pool()
    {
        // Threads start in the body, after every member they use is constructed. Four usable CPUs
        // give three helpers.
        for (int32_t i = 1; i < usable_cpus(); ++i) helpers.emplace_back([this] { helper(); });
    }

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers) t.join();
    }

    void work(const Job& j)
    {
        // Each thread stops on its first index past the end, so next finishes above count.
        for (int32_t i = next.fetch_add(1); i < j.count; i = next.fetch_add(1)) j.item(j.context, i);
    }

    void helper()
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || epoch != seen; });
            if (stop) return;
            seen = epoch;
            // A helper that wakes after the job closed has nothing to join.
            if (!open) continue;
            ++active;
            const Job j = job;
            lock.unlock();
            work(j);
            lock.lock();
            if (--active == 0) left.notify_all();
        }
    }

    std::vector<std::thread> helpers;
    std::atomic<bool> busy{false};
    std::atomic<int32_t> next{0};
    std::mutex mutex;
    std::condition_variable wake, left;
    Job job{nullptr, nullptr, 0};
    bool open = false;
    bool stop = false;
    int32_t active = 0;
    uint64_t epoch = 0;
};

}  // namespace

// Returns only when every item has finished; items may run concurrently and in any order.
void mez_parallel_for(int32_t count, void (*item)(void* context, int32_t index), void* context)
{
    if (count <= 0) return;
    Pool::get().run(count, item, context);
}

int32_t mez_worker_count(void) { return Pool::get().threads(); }
