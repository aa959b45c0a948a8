// The one owner of the open device: every exchange with it passes through
// here, one at a time and in the order asked for, whatever the thread. The
// device library's records and link have no lock of their own; this keeps
// them to one user at a time, and a caller cannot forget it, since the
// device is reached through nothing else.
//
// An exchange runs on the caller's thread once everything asked for before it
// is done, and the caller waits for it. A write handed over instead (post)
// runs on the link's own thread and the caller returns at once: a drag's
// steps never wait on the link. A handed-over write not yet begun gives way to
// the next one handed over, so the device gets the newest value, values reach
// it in the order they were set, and it ends with the last.
//
// A handed-over write that fails is reported once, to whoever comes next:
// the next exchange returns that failure without running, or takeFailure()
// takes it; the failure listener is told at once. The writes handed over
// after a failure are dropped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct zeq_device;
struct zeq_link;

class DeviceLink
{
public:
    // One exchange with the device: the library calls it takes, and their status (0: done).
    using Exchange = std::function<int(zeq_device& device)>;

    // Takes over a device record that zeq_open opened (a record without a
    // link stands for a device that is never talked to).
    explicit DeviceLink(zeq_device& device);
    // Waits for everything asked for, then closes the device (zeq_close)
    // while the record still holds the link it took over, and stops the
    // link's thread.
    ~DeviceLink();

    // Runs `run` on the calling thread in its turn and returns its status;
    // or, when a handed-over write before it failed, that failure, and `run`
    // does not run. An exchange must not ask for another.
    int exchange(const Exchange& run);

    // Hands a write over to the link's thread; returns at once. The write
    // must make the ones handed over before it needless (a pass of every
    // difference from what the device holds): it replaces the write handed
    // over last when that one has not begun and nothing was asked after it.
    void post(Exchange write);

    // The failure of a handed-over write that nobody was told of yet (0:
    // none), which counts as told now; the writes handed over after it and
    // not begun are dropped. Does not wait.
    int takeFailure();

    // Waits until every write handed over so far is done or dropped.
    void waitForWrites();

    // Called on the link's thread when a handed-over write fails; set it
    // before the first post. It must not wait for the message thread.
    void setFailureListener(std::function<void()> listener);

    // What the device told about itself at open (firmware, model, outputs).
    const zeq_device& record() const { return device; }

private:
    struct Handed
    {
        uint64_t turn;
        Exchange write;
    };

    // Blocks until `turn` comes; the lock is held on entry and return.
    void waitForTurn(std::unique_lock<std::mutex>& hold, uint64_t turn);
    void endTurn(std::unique_lock<std::mutex>& hold);
    void writerLoop();

    zeq_device& device;
    zeq_link* const link; // the record's link when taken over
    std::mutex lock;
    std::condition_variable changed;
    uint64_t nextTurn = 0;     // the turn the next request gets
    uint64_t currentTurn = 0;  // the turn being served or next to be
    std::deque<Handed> handed; // handed-over writes not begun, in turn order
    bool writing = false;      // the link's thread runs a handed-over write
    int failure = 0;           // a handed-over write's failure, not yet told
    uint64_t dropBefore = 0;   // handed-over writes of earlier turns are dropped
    bool stopping = false;
    std::function<void()> failureListener;
    std::thread writer; // started by the first post

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
};
