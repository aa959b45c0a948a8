/*
 * Drives serial ports, each with a background thread that moves received bytes into a ring; reads
 * take from the ring, while writes go straight to the descriptor. Opening locks and configures the
 * device, starts the thread and sets the open flag last, and the write, read and statistics calls
 * turn down a port whose flag is not set. Closing clears the flag, wakes the thread through a pipe
 * and joins it before the descriptors are closed. The calls take no lock against each other, so a
 * port must not be closed while another call is using it.
 */
#include "platform/comport/comport.h"
#include "platform/comport/comport_ring.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

enum {
    READ_CHUNK = 249,          // bytes asked for per read, as the driver buffers allow
    OPEN_SETTLE_MS = 200,      // the reader thread's head start
    WRITE_TIMEOUT_MS = 1000,
    DTR_SETTLE_MS = 10,
    ERROR_BACKOFF_MS = 10,     // pause after a failed read so a dead port does not spin
};

struct comport {
    std::atomic<bool> open{false};
    int fd = -1;
    int wake[2] = {-1, -1};    // written by CloseCOMDevices to stop the reader
    std::thread reader;
    comport_ring ring;
};

// One entry more than the highest port, so the port number is the index; entry 0 is never opened.
comport ports[COMPORT_MAX_PORT + 1];

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void set_modem_line(int fd, int line, bool on)
{
    // Pseudo-terminals and some adapters have no modem lines: nothing to do there.
    (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// Waits for the stop request for up to timeout_ms; true when it came.
bool stop_requested(const comport &p, int timeout_ms)
{
    // The stop byte is polled but not read, so it stays in the pipe and every later check sees it
    // too. Without a stop request the call doubles as a pause of timeout_ms.
    pollfd w = {p.wake[0], POLLIN, 0};
    return poll(&w, 1, timeout_ms) > 0;
}

void reader_thread(comport *p)
{
    uint8_t chunk[READ_CHUNK];
    for (;;) {
        pollfd fds[2] = {{p->fd, POLLIN, 0}, {p->wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            if (stop_requested(*p, ERROR_BACKOFF_MS))
                return;
            continue;
        }
        if (fds[1].revents)
            return;
        ssize_t n = -1;
        if (fds[0].revents & POLLIN)
            n = read(p->fd, chunk, sizeof chunk);
        if (n > 0) {
            if (comport_ring_append(&p->ring, chunk, (size_t)n) < (size_t)n)
                fprintf(stderr, "Error!");
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else if (stop_requested(*p, ERROR_BACKOFF_MS)) {
            // A hung-up or failing port: keep waiting for it to recover or be closed.
            return;
        }
    }
}

bool configure(int fd)
{
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;  // not a serial device
    cfmakeraw(&t);
    // cfmakeraw leaves the stop bits and hardware flow control as they were, so they are cleared
    // here for 8 data bits, no parity and one stop bit.
    t.c_cflag &= ~(tcflag_t)(CSIZE | CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(tcflag_t)(INPCK | IXON | IXOFF);
    // Lets read return at once with whatever is there; the waiting is done by poll in the reader
    // thread, which can also be woken to stop.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, B115200) != 0 || cfsetospeed(&t, B115200) != 0)
        return false;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    set_modem_line(fd, TIOCM_DTR, true);
    set_modem_line(fd, TIOCM_RTS, false);
    return true;
}

// Works on a half-opened port, since descriptors still at -1 are skipped. A started reader must be
// joined first, because it polls these descriptors.
void release(comport &p)
{
    if (p.fd >= 0)
        close(p.fd);
    for (int &w : p.wake) {
        if (w >= 0)
            close(w);
        w = -1;
    }
    p.fd = -1;
}

bool valid_open_port(int port)
{
    return port >= 1 && port <= COMPORT_MAX_PORT &&
           ports[port].open.load(std::memory_order_acquire);
}

}  // namespace

uint8_t comport_device_path(int port, char *path, size_t size)
{
    if (port < 1 || port > COMPORT_MAX_PORT || path == nullptr)
        return 255;
    char name[32];
    snprintf(name, sizeof name, "ZEQ_COM%d", port);
    const char *over = getenv(name);
    const int n = over != nullptr && *over != '\0' ? snprintf(path, size, "%s", over)
                                                   : snprintf(path, size, "/dev/ttyUSB%d", port - 1);
    // snprintf returns the length it wanted, so a cut path is refused instead of opening another
    // name. Port 3 uses ZEQ_COM3 when set and not empty, else /dev/ttyUSB2.
    return n > 0 && (size_t)n < size ? 0 : 255;
}

uint8_t OpenCOMDevice(int port)
{
    if (port > COMPORT_MAX_PORT) {
        fprintf(stderr, "\nerror: exceed the max com port num\n");
        return 255;
    }
    char path[4096];
    // The path check comes first because it turns down ports below 1 before they index the table.
    if (comport_device_path(port, path, sizeof path) != 0 || ports[port].open.load())
        return 255;
    comport &p = ports[port];
    p.fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (p.fd < 0)
        return 255;
    // Exclusive: TIOCEXCL keeps other openers out, the lock other processes of ours.
    (void)ioctl(p.fd, TIOCEXCL);
    if (flock(p.fd, LOCK_EX | LOCK_NB) != 0 || !configure(p.fd) ||
        pipe2(p.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        release(p);
        return 255;
    }
    tcflush(p.fd, TCIOFLUSH);
    // Must come before the thread starts, as the thread appends to the ring from then on.
    comport_ring_reset(&p.ring);
    try {
        p.reader = std::thread(reader_thread, &p);
    } catch (...) {
        release(p);
        return 255;
    }
    p.open.store(true, std::memory_order_release);
    sleep_ms(OPEN_SETTLE_MS);
    return 0;
}

void CloseCOMDevices(void)
{
    for (comport &p : ports) {
        if (!p.open.load(std::memory_order_acquire))
            continue;
        p.open.store(false, std::memory_order_release);
        const uint8_t stop = 1;
        (void)!write(p.wake[1], &stop, 1);
        p.reader.join();
        tcflush(p.fd, TCIOFLUSH);
        comport_ring_reset(&p.ring);
        release(p);
    }
}

uint8_t WriteCOMDevice(int port, const uint8_t *command)
{
    if (!valid_open_port(port) || command == nullptr)
        return 255;
    const int fd = ports[port].fd;
    set_modem_line(fd, TIOCM_DTR, false);
    // One deadline covers the whole command: a partial write does not extend it. After a timeout
    // DTR is still raised again, and part of the command may have gone out although 255 is
    // returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WRITE_TIMEOUT_MS);
    size_t done = 0;
    while (done < COMPORT_COMMAND_SIZE) {
        const ssize_t n = write(fd, command + done, COMPORT_COMMAND_SIZE - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd out = {fd, POLLOUT, 0};
        (void)poll(&out, 1, (int)left);
    }
    sleep_ms(DTR_SETTLE_MS);
    set_modem_line(fd, TIOCM_DTR, true);
    sleep_ms(DTR_SETTLE_MS);
    return done == COMPORT_COMMAND_SIZE ? 0 : 255;
}

// Never waits: 0 means nothing unread as well as a port that is not open. The count is returned in
// 16 bits, so capacity should stay within 65535.
uint16_t ReadCOMDevice(int port, uint8_t *buffer, size_t capacity)
{
    if (!valid_open_port(port) || buffer == nullptr)
        return 0;
    return (uint16_t)comport_ring_take(&ports[port].ring, buffer, capacity);
}

uint8_t comport_stats(int port, size_t *unread, size_t *dropped)
{
    if (!valid_open_port(port))
        return 255;
    if (unread != nullptr)
        *unread = comport_ring_available(&ports[port].ring);
    if (dropped != nullptr)
        *dropped = ports[port].ring.dropped.load(std::memory_order_relaxed);
    return 0;
}
