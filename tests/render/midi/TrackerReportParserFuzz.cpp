// Feeds arbitrary SysEx bodies to the head tracker's report parser.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/midi/TrackerReportParser.h"

namespace
{
struct Sink : Tracker::Listener
{
    float sum = 0.0f;
    void onOrientation (float y, float p, float r) override { sum += y + p + r; }
    void onQuaternion (float w, float x, float y, float z) override { sum += w + x + y + z; }
    void onMatrix (const float* m) override { for (int i = 0; i < 9; ++i) sum += m[i]; }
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
