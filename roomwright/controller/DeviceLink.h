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
// A handed-over write that fails is told to the failure listener and kept for
// takeFailure(), whoever reports it; no exchange returns it, so it is never
// taken for the failure of another operation. The writes handed over after a
// failure are dropped until it is taken.
//
// A link is shared by whoever may still use it (the controller while it is
// the connected device, a task for its whole run), so it is never destroyed
// under a thread. Closed, it fails every later exchange with kClosed without
// reaching the device: a task whose link was closed under it ends with a
// failure, and the one who closed it has told the user.
#pragma once

#include "device/zeq_status.h"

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

    // The status of every exchange asked of a closed link: the library's "no link".
    static constexpr int kClosed = ZEQ_LINK_ERR_MODE;

    // Takes over a device record that zeq_open opened (a record without a
    // link stands for a device that is never talked to).
    explicit DeviceLink(zeq_device& device);
    // Closes the link unless it was closed.
    ~DeviceLink();

    // Runs `run` on the calling thread in its turn and returns its status;
    // kClosed, without running it, once the link is closed. An exchange must
    // not ask for another.
    int exchange(const Exchange& run);

    // Hands a write over to the link's thread; returns at once. The write
    // must make the ones handed over before it needless (a pass of every
    // difference from what the device holds): it replaces the write handed
    // over last when that one has not begun and nothing was asked after it.
    // Dropped once the link is closed.
    void post(Exchange write);

    // The failure of a handed-over write that nobody was told of yet (0:
    // none), which counts as told now; the writes handed over after it and
    // not begun are dropped. Does not wait.
    int takeFailure();

    // Waits until every write handed over so far is done or dropped, and a
    // failed one's listener was told.
    void waitForWrites();

    // Called on the link's thread when a handed-over write fails; set it
    // before the first post. It must not wait for the message thread.
    void setFailureListener(std::function<void()> listener);

    // Waits for everything asked before it, then closes the device (zeq_close,
    // while the record still holds the link it took over) and stops the
    // link's thread. What is asked afterwards, or was asked after it and had
    // not begun, never reaches the device. Once only; later calls do nothing.
    void close();
    // close() was asked: nothing asked from now on reaches the device.
    bool isClosed() const;

    // What the device told about itself at open (firmware, model, outputs).
    // The controller's record: only while the link is open.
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
    mutable std::mutex lock;
    std::condition_variable changed;
    uint64_t nextTurn = 0;     // the turn the next request gets
    uint64_t currentTurn = 0;  // the turn being served or next to be
    std::deque<Handed> handed; // handed-over writes not begun, in turn order
    bool writing = false;      // the link's thread runs a handed-over write
    int failure = 0;           // a handed-over write's failure, not yet told
    uint64_t dropBefore = 0;   // handed-over writes of earlier turns are dropped
    bool closing = false;      // close() asked: nothing asked from now on is served
    bool closed = false;       // close()'s turn came: the link's thread ends
    std::function<void()> failureListener;
    std::thread writer; // started by the first post

    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
};
