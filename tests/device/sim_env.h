// Environment of a test that reaches the simulated device: the stand-in
// driver library, a fresh socket path, shortened waits.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "device/zeq_sleep.h"

namespace zeqtest {

// Polls `done` for up to two seconds: for what the simulator receives
// after the call that sent it has returned.
template <class F> bool eventually(F done)
{
    for (int i = 0; i < 2000; i++) {
        if (done())
            return true;
        usleep(1000);
    }
    return done();
}

// Points the device library at the stand-in driver and a fresh socket path.
inline std::string prepareDriverEnvironment()
{
    setenv("ZEQ_D2XX_LIBRARY", ZEQ_TEST_D2XX_LIBRARY, 1);
    zeq_usleep_set_scale(0.0); // the link's own waits; the device marks its time-outs
    char dir[] = "/tmp/zeq-sim-XXXXXX";
    if (!mkdtemp(dir))
        return std::string();
    std::string path = std::string(dir) + "/device.sock";
    setenv("ZEQ_SIM_SOCKET", path.c_str(), 1);
    // The simulator marks its silences; on a loaded machine it may answer
    // later than the chip's read time-out.
    setenv("ZEQ_SIM_PATIENCE_MS", "5000", 1);
    return path;
}

inline void removeSocketDirectory(const std::string &path)
{
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

} // namespace zeqtest
