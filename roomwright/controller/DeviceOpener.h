// Opens the device on a thread of its own, so that whoever waits for it can
// stop waiting at any moment: a device that does not answer keeps zeq_open
// busy for about 11 s, longer than a progress window waits for its task
// after "Cancel". One attempt at a time: an attempt starts once the one
// before it has ended, as both would share the driver; an attempt given up
// on closes what it opened.
#pragma once

#include "device/zeq_device.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DeviceOpener
{
public:
    enum class Result { opened, failed, stopped };

    DeviceOpener() = default;
    // Waits for an attempt still under way.
    ~DeviceOpener();

    // Opens the device at `baud` into `record` (opened), or fails as zeq_open
    // does (failed); stopped when `stop`, asked every kPollMs, said so first.
    // Any thread, one caller at a time.
    Result open(zeq_device& record, int baud, const std::function<bool()>& stop);

    static constexpr int kPollMs = 10;

private:
    struct Attempt
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        bool abandoned = false; // nobody waits for it: it closes what it opens
        int status = 0;         // zeq_open's
        zeq_device device {};
    };

    // Waits for the attempt's end; false when `stop` said so first.
    static bool waitFor(Attempt& attempt, const std::function<bool()>& stop);

    std::shared_ptr<Attempt> last; // the attempt started last
    std::thread worker;            // runs it

    DeviceOpener(const DeviceOpener&) = delete;
    DeviceOpener& operator=(const DeviceOpener&) = delete;
};
