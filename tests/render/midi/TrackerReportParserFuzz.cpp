// Feeds arbitrary SysEx bodies to the head tracker's report parser: every
// value it passes on is a 14-bit signed number of 2^-11 steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/midi/TrackerReportParser.h"

namespace
{
// -8192 .. 8191 steps of 2^-11.
void check (float v)
{
    if (! (v >= -4.0f && v <= 8191.0f / 2048.0f && v * 2048.0f == (float) (int) (v * 2048.0f)))
        std::abort();
}

struct Sink : Tracker::Listener
{
    void onOrientation (float y, float p, float r) override { for (float v : { y, p, r }) check (v); }
    void onQuaternion (float w, float x, float y, float z) override { for (float v : { w, x, y, z }) check (v); }
    void onMatrix (const float* m) override { for (int i = 0; i < 9; ++i) check (m[i]); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Sink sink;
    Tracker::TrackerReportParser parser (&sink);
    // An exact-size copy, so any read past the body's end is caught.
    const std::vector<uint8_t> body (data, data + size);
    parser.parseSysex (body.empty() ? nullptr : body.data(), (int) body.size());
    return 0;
}
