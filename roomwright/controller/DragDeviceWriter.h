// The device writes of a drag, on a thread of their own, so the message thread
// never waits on the link while a control moves. Each step hands over the
// newest mixer; the thread writes, by differences against what the device
// holds, whatever is newest once the link is free. A value a later step
// overtook is never written, the device ends with the drag's last value, and
// the values reach the device in the order they were set.
#pragma once

#include "device/zeq_settings.h"
#include "roomwright/controller/ProjectState.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct zeq_device;

// What one pass needs, copied on the message thread: the thread reads
// nothing the message thread may change meanwhile.
struct DeviceWrite
{
    zeq_device* device = nullptr;
    MixerState mixer {};
    MeasurementSettings measurement {};
    zeq_calibration calibration {};
};

class DragDeviceWriter
{
public:
    // pass writes one hand-over on the writer's thread and returns the link
    // status (0: written).
    explicit DragDeviceWriter(std::function<int(DeviceWrite&)> pass);
    // Waits for the write under way, then stops the thread.
    ~DragDeviceWriter();

    // Replaces what waits to be written; returns at once.
    void post(const DeviceWrite& write);
    // Waits until everything handed over is written, or a write failed; then
    // returns that failure's status (0: none) and forgets what waits.
    int finish();

private:
    void loop();

    std::function<int(DeviceWrite&)> pass;
    std::mutex lock;
    std::condition_variable changed;
    std::unique_ptr<DeviceWrite> pending; // the newest hand-over not yet taken
    bool writing = false;
    bool stopping = false;
    int failure = 0; // the first failed pass's status; nothing is written after it
    std::thread thread;

    DragDeviceWriter(const DragDeviceWriter&) = delete;
    DragDeviceWriter& operator=(const DragDeviceWriter&) = delete;
};
