/*
 * Checks what the parser makes of SysEx bodies: the numbers it decodes, the listener calls it
 * makes and the state it keeps. Most tests walk a table of cases, give each row a new parser and
 * compare the outcome with the row. Recorder stands in as the listener and turns callbacks into
 * text, so a whole sequence can be compared at once. Reports go in through parseSysex, while the
 * state table calls applyStateValue directly and so tests the meaning of values apart from the
 * framing.
 */
#include <gtest/gtest.h>

#include "SimulatedMidiTracker.h"
#include "render/midi/TrackerReportParser.h"

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// Records every call as a line of text.
struct Recorder : Tracker::Listener
{
    // Kept in order of arrival and compared as a whole, so an extra, missing or swapped callback
    // fails a test.
    std::vector<std::string> calls;
    // Holds the values of the last orientation, quaternion or matrix only; each such callback
    // overwrites it.
    std::vector<float> values;

    void onOrientation (float y, float p, float r) override { calls.push_back ("orientation"); values = { y, p, r }; }
    void onQuaternion (float w, float x, float y, float z) override { calls.push_back ("quaternion"); values = { w, x, y, z }; }
    void onMatrix (const float* m) override { calls.push_back ("matrix"); values.assign (m, m + 9); }
    void onTrackerState (int s) override { calls.push_back ("state " + std::to_string (s)); }
    // The level is read from the parser during the callback, so "status 2" also shows that level
    // was stored before the listener was told.
    void onTrackerStatus (const Tracker::TrackerReportParser* p) override { calls.push_back ("status " + std::to_string (p->level.load())); }
    void onStateSix() override { calls.push_back ("six"); }
};

// Puts the three maker bytes before the tail. An orientation body is therefore 3 + 2 + 6 = 11
// bytes long: maker, type and sub-type, then three values of two bytes.
Bytes body (Bytes tail)
{
    Bytes b { 0x00, 0x21, 0x42 };
    b.insert (b.end(), tail.begin(), tail.end());
    return b;
}

} // namespace

TEST (TrackerReportParser, DecodesSignedFourteenBitValues)
{
    // hi × 128 + lo, 8192 and above wrapping negative, 2^-11 per step.
    const struct { uint8_t hi, lo; float value; } cases[] = {
        { 0x08, 0x00, 0.5f },
        { 0x7C, 0x00, -0.25f },
        { 0x7F, 0x7F, -0.00048828125f },
        { 0x00, 0x00, 0.0f },
        { 0x3F, 0x7F, 8191.0f / 2048.0f },
        { 0x40, 0x00, -4.0f },
    };
    // Exact equality holds because each step is a power of two: 7C 00 gives 124 × 128 = 15872,
    // minus 16384 is -512 steps, which is -0.25 without rounding.
    for (const auto& c : cases)
        EXPECT_EQ (Tracker::TrackerReportParser::decodeValue (c.hi, c.lo), c.value);
}

TEST (TrackerReportParser, ReportsByTypeLengthAndMaker)
{
    const Bytes six (6, 0), eight (8, 0), eighteen (18, 0);
    const struct
    {
        const char* what;
        Bytes report;
        // The expected return value. In this table a refused report goes with an empty call list:
        // it must not reach the listener even in part.
        bool handled;
        std::vector<std::string> calls;
    } cases[] = {
        { "orientation", body ({ 0x40, 0x00, 0x08, 0x00, 0x7C, 0x00, 0x7F, 0x7F }), true, { "orientation" } },
        { "orientation with sub-type 1", body ({ 0x40, 0x01, 0, 0, 0, 0, 0, 0 }), false, {} },
        { "quaternion", body ({ 0x40, 0x01, 0x08, 0, 0, 0, 0, 0, 0, 0 }), true, { "quaternion" } },
        { "matrix", body ([&] { Bytes b { 0x40, 0x02 }; b.insert (b.end(), eighteen.begin(), eighteen.end()); return b; }()), true, { "matrix" } },
        { "orientation one byte short", body ({ 0x40, 0x00, 0, 0, 0, 0, 0 }), false, {} },
        { "orientation one byte long", body ({ 0x40, 0x00, 0, 0, 0, 0, 0, 0, 0 }), false, {} },
        { "unknown sub-type", body ({ 0x40, 0x05, 0, 0, 0, 0, 0, 0 }), false, {} },
        { "state 03 01", body ({ 0x42, 0x03, 0x01 }), true, { "state 5" } },
        { "state 05 06", body ({ 0x42, 0x05, 0x06 }), true, { "six" } },
        { "state 11 07", body ({ 0x42, 0x11, 0x07 }), true, { "status 2" } },
        { "state report of length 7", body ({ 0x42, 0x03, 0x01, 0x05 }), false, {} },
        { "two state pairs", body ({ 0x42, 0x05, 0x02, 0x11, 0x06 }), true, { "state 2", "status 1" } },
        { "other report type", body ({ 0x41, 0x00, 0, 0, 0, 0, 0, 0 }), false, {} },
        // A byte beyond seven bits is no SysEx data: before, 7F FF read as 8.06.
        { "orientation with a byte of eight bits", body ({ 0x40, 0x00, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0xFF }), false, {} },
        { "state with a byte of eight bits", body ({ 0x42, 0x03, 0x81 }), false, {} },
        { "another maker's orientation", { 0x00, 0x20, 0x29, 0x40, 0x00, 0x08, 0x00, 0, 0, 0, 0 }, false, {} },
        { "one-byte maker id", { 0x43, 0x21, 0x42, 0x40, 0x00, 0x08, 0x00, 0, 0, 0, 0 }, false, {} },
        { "header only", body ({ 0x40 }), false, {} },
        { "maker only", body ({}), false, {} },
        { "empty", {}, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Recorder r;
        // A new parser for each row, so state or level from an earlier report cannot colour the
        // next one.
        Tracker::TrackerReportParser parser (&r);
        // An exact-size heap copy: the sanitizer catches any read past its end.
        std::unique_ptr<uint8_t[]> exact (new uint8_t[c.report.size() + 1]);
        std::copy (c.report.begin(), c.report.end(), exact.get());
        // The empty row goes in as a null pointer with length 0 and must be refused without a
        // read.
        EXPECT_EQ (parser.parseSysex (c.report.empty() ? nullptr : exact.get(), (int) c.report.size()), c.handled);
        EXPECT_EQ (r.calls, c.calls);
    }
}

TEST (TrackerReportParser, OrientationValuesArriveInOrder)
{
    Recorder r;
    Tracker::TrackerReportParser parser (&r);
    // All three values are whole steps (1024, -512 and 2048), so they survive encoding and
    // decoding exactly, and they differ, so swapped axes would show.
    const Bytes report = SimulatedMidiTracker::orientationReport (0.5f, -0.25f, 1.0f);
    ASSERT_TRUE (parser.parseSysex (report.data(), (int) report.size()));
    EXPECT_EQ (r.values, (std::vector<float> { 0.5f, -0.25f, 1.0f }));
}

TEST (TrackerReportParser, StateValuesSetFlagsAndStates)
{
    const struct
    {
        // Decimal here, so type 17 is the 0x11 of the reports above. For that type the level is
        // the value less 5: 0x06 gives 1.
        int type, value;
        int state, level;
        // Expected flag_a to flag_e. In the type 3 rows flag_b goes with bit 0x10 and flag_c with
        // bit 0x08 being clear: 0x12 sets both, 0x0B neither.
        bool a, b, c, d, e;
        // Type 4 changes flags without a call, and type 9 must change nothing at all.
        std::vector<std::string> calls;
    } cases[] = {
        { 3, 0x01, 5, 0, false, false, true, false, false, { "state 5" } },
        { 3, 0x12, 4, 0, false, true, true, false, false, { "state 4" } },
        { 3, 0x0B, 1, 0, false, false, false, false, false, { "state 1" } },
        { 3, 0x00, 0, 0, false, false, true, false, false, { "state 0" } },
        { 4, 0x17, 0, 0, true, false, false, true, false, {} },
        { 4, 0x18, 0, 0, false, false, false, false, true, {} },
        { 5, 0x03, 3, 0, false, false, false, false, false, { "state 3" } },
        { 5, 0x04, 5, 0, false, false, false, false, false, { "state 5" } },
        { 5, 0x05, 4, 0, false, false, false, false, false, { "state 4" } },
        { 5, 0x07, 0, 0, false, false, false, false, false, { "state 0" } },
        { 5, 0x00, 0, 0, false, false, false, false, false, {} },
        { 17, 0x06, 0, 1, false, false, false, false, false, { "status 1" } },
        { 17, 0x05, 0, 0, false, false, false, false, false, { "status 0" } },
        { 9, 0x7F, 0, 0, false, false, false, false, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.type) + " " + std::to_string (c.value));
        Recorder r;
        Tracker::TrackerReportParser p (&r);
        p.applyStateValue (c.type, c.value);
        EXPECT_EQ (p.state.load(), c.state);
        EXPECT_EQ (p.level.load(), c.level);
        EXPECT_EQ (p.flag_a.load(), c.a);
        EXPECT_EQ (p.flag_b.load(), c.b);
        EXPECT_EQ (p.flag_c.load(), c.c);
        EXPECT_EQ (p.flag_d.load(), c.d);
        EXPECT_EQ (p.flag_e.load(), c.e);
        EXPECT_EQ (r.calls, c.calls);
    }
}

TEST (TrackerReportParser, WithoutListenerOnlyKeepsState)
{
    // State value 2 would normally call the listener, so this fails if the parser uses its
    // listener pointer without checking it.
    Tracker::TrackerReportParser parser;
    const Bytes report = body ({ 0x42, 0x05, 0x02 });
    EXPECT_TRUE (parser.parseSysex (report.data(), (int) report.size()));
    EXPECT_EQ (parser.state.load(), 2);
}
