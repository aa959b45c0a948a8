// The first frame the display shows of each window that appears from now on,
// read over a connection and on a thread of their own at the window's first
// exposure: before its program can paint it, since the program hears of the
// exposure at the same moment and paints a moment later. A window that shows
// nothing of its own there shows what the display held before. The X headers
// stay in FirstFrames.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FirstFrames
{
public:
    struct Frame
    {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels; // 0xRRGGBB, row by row; empty when none was seen
    };

    // Watches from now on (false from ok() without a display).
    FirstFrames();
    ~FirstFrames();
    FirstFrames(const FirstFrames&) = delete;
    FirstFrames& operator=(const FirstFrames&) = delete;

    bool ok() const { return watching; }

    // True once the first frame of a window with this title was read.
    bool saw(const std::string& title);

    // The first frame of the latest window with this title, once seen; waits
    // for it for at most `timeoutMs`.
    Frame of(const std::string& title, int timeoutMs = 10000);

private:
    void watch();

    void* display; // the connection (an Xlib Display)
    int wake[2] = { -1, -1 }; // a pipe that ends the watch
    bool watching = false;
    std::mutex lock;
    std::condition_variable seen;
    std::map<std::string, Frame> frames; // by title
    std::thread watcher;
};
