#include "roomwright/controller/DeviceLink.h"

#include "device/zeq_device.h"

#include <utility>

DeviceLink::DeviceLink(zeq_device& d) : device(d), link(d.link) {}

DeviceLink::~DeviceLink()
{
    std::unique_lock<std::mutex> hold(lock);
    const uint64_t last = nextTurn++;
    waitForTurn(hold, last);
    stopping = true;
    changed.notify_all();
    hold.unlock();
    if (writer.joinable())
        writer.join();
    if (link != nullptr && device.link == link)
        zeq_close(&device);
}

void DeviceLink::waitForTurn(std::unique_lock<std::mutex>& hold, uint64_t turn)
{
    changed.wait(hold, [&] { return currentTurn == turn; });
}

void DeviceLink::endTurn(std::unique_lock<std::mutex>&)
{
    ++currentTurn;
    changed.notify_all();
}

int DeviceLink::exchange(const Exchange& run)
{
    std::unique_lock<std::mutex> hold(lock);
    waitForTurn(hold, nextTurn++);
    const int earlier = std::exchange(failure, 0);
    if (earlier != 0) {
        endTurn(hold);
        return earlier;
    }
    hold.unlock();
    const int status = run(device);
    hold.lock();
    endTurn(hold);
    return status;
}

void DeviceLink::post(Exchange write)
{
    std::lock_guard<std::mutex> hold(lock);
    if (!handed.empty() && handed.back().turn + 1 == nextTurn) {
        handed.back().write = std::move(write);
        return;
    }
    handed.push_back({nextTurn++, std::move(write)});
    if (!writer.joinable())
        writer = std::thread([this] { writerLoop(); });
    changed.notify_all();
}

int DeviceLink::takeFailure()
{
    std::lock_guard<std::mutex> hold(lock);
    const int taken = std::exchange(failure, 0);
    if (taken != 0)
        dropBefore = nextTurn;
    return taken;
}

void DeviceLink::waitForWrites()
{
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return handed.empty() && !writing; });
}

void DeviceLink::setFailureListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> hold(lock);
    failureListener = std::move(listener);
}

void DeviceLink::writerLoop()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return stopping || (!handed.empty() && handed.front().turn == currentTurn); });
        if (handed.empty())
            return; // stopping, and everything handed over is done
        Handed next = std::move(handed.front());
        handed.pop_front();
        if (failure != 0 || next.turn < dropBefore) { // handed over after a failure
            endTurn(hold);
            continue;
        }
        writing = true;
        hold.unlock();
        const int status = next.write(device);
        hold.lock();
        writing = false;
        std::function<void()> tell;
        if (status != 0) {
            failure = status;
            tell = failureListener;
        }
        endTurn(hold);
        if (tell) {
            hold.unlock();
            tell();
            hold.lock();
        }
    }
}
