#include "roomwright/controller/DeviceLink.h"

#include "device/zeq_device.h"

#include <utility>

DeviceLink::DeviceLink(zeq_device& d) : device(d), link(d.link) {}

DeviceLink::~DeviceLink()
{
    close();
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
    // Asked before close(): served before it; asked after: never served.
    if (closing)
        return kClosed;
    waitForTurn(hold, nextTurn++);
    hold.unlock();
    const int status = run(device);
    hold.lock();
    endTurn(hold);
    return status;
}

void DeviceLink::post(Exchange write)
{
    std::lock_guard<std::mutex> hold(lock);
    if (closing)
        return;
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

void DeviceLink::close()
{
    std::unique_lock<std::mutex> hold(lock);
    if (closing)
        return;
    closing = true;
    // The last turn: everything asked before it, handed over or not, is done
    // when it comes, and nothing can be asked after it.
    waitForTurn(hold, nextTurn++);
    closed = true;
    changed.notify_all();
    hold.unlock();
    if (writer.joinable())
        writer.join();
    if (link != nullptr && device.link == link)
        zeq_close(&device);
}

bool DeviceLink::isClosed() const
{
    std::lock_guard<std::mutex> hold(lock);
    return closing;
}

void DeviceLink::writerLoop()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return closed || (!handed.empty() && handed.front().turn == currentTurn); });
        if (closed)
            return; // everything handed over before close() is done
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
        if (status != 0) {
            failure = status;
            // Told before the turn ends: whoever waits for the writes knows
            // the listener was told.
            if (const std::function<void()> tell = failureListener) {
                hold.unlock();
                tell();
                hold.lock();
            }
        }
        writing = false;
        endTurn(hold);
    }
}
