// Microsecond sleep with one scale factor for every wait of the library, and
// the time a polling wait has spent.
#include "device/zeq_sleep.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// Negative until first use: then read from the environment once.
std::atomic<double> wait_scale{-1.0};
std::atomic<int64_t> requested_us{0};

double current_scale()
{
    double s = wait_scale.load();
    if (s >= 0.0)
        return s;
    s = 1.0;
    const char *env = std::getenv("ZEQ_WAIT_SCALE");
    if (env && *env) {
        char *end = nullptr;
        double v = std::strtod(env, &end);
        if (end != env && v >= 0.0)
            s = v;
    }
    wait_scale.store(s);
    return s;
}

} // namespace

int zeq_usleep(long us)
{
    if (us <= 0)
        return 0;
    requested_us += us;
    double scaled = (double)us * current_scale();
    if (scaled < 1.0)
        return 0;
    long total = (long)scaled;
    struct timespec t;
    t.tv_sec = total / 1000000;
    t.tv_nsec = (total % 1000000) * 1000L;
    while (nanosleep(&t, &t) != 0) {
        if (errno != EINTR)
            return -1;
    }
    return 0;
}

void zeq_usleep_set_scale(double scale)
{
    wait_scale.store(scale >= 0.0 ? scale : 1.0);
}

double zeq_usleep_scale(void)
{
    return current_scale();
}

int64_t zeq_usleep_requested_us(void)
{
    return requested_us.load();
}

void zeq_usleep_reset_requested(void)
{
    requested_us.store(0);
}

int64_t zeq_elapsed_ms(const struct timespec* since, const struct timespec* until)
{
    // In whole nanoseconds first: a part of a millisecond is never rounded up.
    const int64_t ns = (int64_t)(until->tv_sec - since->tv_sec) * 1000000000 + (until->tv_nsec - since->tv_nsec);
    return ns >= 0 ? ns / 1000000 : -((-ns + 999999) / 1000000);
}
