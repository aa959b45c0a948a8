/*
 * Passes the newest mixer state from post() to one writer thread through a single pending slot.
 * The lock guards the slot and the flags but is released during a pass, so post() need not wait
 * for the device. After a failure the loop takes nothing more until finish() collects the status.
 */
#include "roomwright/controller/DragDeviceWriter.h"

#include <utility>

DragDeviceWriter::DragDeviceWriter(std::function<int(DeviceWrite&)> p) : pass(std::move(p))
{
    thread = std::thread([this] { loop(); });
}

DragDeviceWriter::~DragDeviceWriter()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
        // What waits is dropped here; call finish() first if the last value must arrive.
        pending.reset();
    }
    changed.notify_all();
    thread.join();
}

void DragDeviceWriter::post(const DeviceWrite& write)
{
    {
        std::lock_guard<std::mutex> hold(lock);
        if (pending == nullptr)
            pending = std::make_unique<DeviceWrite>(write);
        else
            *pending = write;
    }
    changed.notify_all();
}

int DragDeviceWriter::finish()
{
    std::unique_lock<std::mutex> hold(lock);
    // Without the failure test this could wait for ever, as the loop leaves pending alone after a
    // failure.
    changed.wait(hold, [this] { return !writing && (pending == nullptr || failure != 0); });
    pending.reset();
    return std::exchange(failure, 0);
}

void DragDeviceWriter::loop()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return stopping || (pending != nullptr && failure == 0); });
        if (stopping)
            return;
        std::unique_ptr<DeviceWrite> write = std::move(pending);
        writing = true;
        hold.unlock();
        const int status = pass(*write);
        hold.lock();
        writing = false;
        if (status != 0)
            failure = status;
        changed.notify_all();
    }
}
