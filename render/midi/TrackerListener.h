// What the head tracker's report parser tells: orientation in its three forms
// and the tracker's own state. Called on the MIDI input thread.
#pragma once

namespace Tracker
{

class TrackerReportParser;

class Listener
{
public:
    virtual ~Listener() = default;
    virtual void onOrientation (float /*yaw*/, float /*pitch*/, float /*roll*/) {}  // radians
    virtual void onQuaternion (float /*w*/, float /*x*/, float /*y*/, float /*z*/) {}
    virtual void onMatrix (const float* /*matrix3x3*/) {}  // nine floats, row by row
    virtual void onTrackerState (int /*state*/) {}
    virtual void onTrackerStatus (const TrackerReportParser* /*parser*/) {}
    virtual void onStateSix() {}
};

} // namespace Tracker
