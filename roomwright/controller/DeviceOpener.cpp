/*
 * Runs zeq_open on a worker thread while the caller polls for its end or for a stop. Both sides
 * meet in an Attempt, whose lock settles who owns the opened device: the caller, unless it marked
 * the attempt abandoned first, and then the worker closes it.
 */
#include "roomwright/controller/DeviceOpener.h"

#include <chrono>
#include <utility>

DeviceOpener::~DeviceOpener()
{
    if (worker.joinable())
        worker.join();
}

bool DeviceOpener::waitFor(Attempt& attempt, const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> hold(attempt.lock);
    while (!attempt.done) {
        if (stop())
            return false;
        attempt.ended.wait_for(hold, std::chrono::milliseconds(kPollMs));
    }
    return true;
}

DeviceOpener::Result DeviceOpener::open(zeq_device& record, int baud, const std::function<bool()>& stop)
{
    // An attempt given up on before may still hold the driver.
    if (last != nullptr && !waitFor(*last, stop))
        return Result::stopped;
    // Assigning to a std::thread that is still joinable would end the program.
    if (worker.joinable())
        worker.join();

    last = std::make_shared<Attempt>();
    // The worker shares the Attempt and touches neither this object nor `record`, so a caller that
    // gave up can return.
    worker = std::thread([attempt = last, baud] {
        zeq_device device {};
        const int status = zeq_open(&device, baud);
        std::unique_lock<std::mutex> hold(attempt->lock);
        if (status == 0 && attempt->abandoned) {
            hold.unlock();
            zeq_close(&device);
            hold.lock();
        } else {
            attempt->device = device;
        }
        attempt->status = status;
        // Set after the close above, so the next attempt starts only once zeq_close has returned.
        attempt->done = true;
        attempt->ended.notify_all();
    });

    if (!waitFor(*last, stop)) {
        std::unique_lock<std::mutex> hold(last->lock);
        if (!last->done) {
            last->abandoned = true;
            return Result::stopped;
        }
        // It ended as the wait stopped: the user gave up all the same.
        hold.unlock();
        worker.join();
        if (last->status == 0)
            zeq_close(&last->device);
        return Result::stopped;
    }
    worker.join();
    if (last->status != 0)
        return Result::failed;
    record = std::exchange(last->device, zeq_device {});
    return Result::opened;
}
