// The settings command set of the simulated device, one table row per
// parameter (and per firmware range or index range where the device's
// answer differs).
#include "zeq_sim_settings.h"

#include <cstring>
#include <set>

#include "zeq_sim_commands.h"

namespace zeqtest {

namespace {

// How value_ok and factory treat the value bytes: one unsigned byte, a signed or unsigned 16-bit
// number with the low byte first, or a composite with functions of its own.
enum class Kind { u8, i16, u16, bytes };
// Bits, so a row's access can be tested with `&`.
enum { READ = 1, WRITE = 2, BOTH = 3 };
// Lies outside every 8-bit and 16-bit value, so a row without an extra value never matches it by
// accident.
const int none = -100000;
// Firmware is compared as major * 100 + minor: 902 is 9.02 and 1000 is 10.00.
const int fw_any_from = 0, fw_any_to = 9999;

// One rule of the table: which requests it covers, by group, id, firmware and index, and which
// values it accepts and starts with. Several rows may share a group and id when these ranges
// differ. The short methods below narrow a row and return it, so they can be chained in the table.
struct Row {
    int group, id;
    int indexes = 0;                 // index bytes: 0, 1, or 2 (output, cell)
    int index_lo = 0, index_hi = 0;  // range of the first index byte
    int index2_hi = 0;               // range 0..index2_hi of the second
    Kind kind = Kind::u8;
    int bytes = 1;                   // value bytes
    int lo = 0, hi = 255;            // value range (numbers)
    int off = none;                  // one more value allowed outside lo..hi
    int fw_from = fw_any_from, fw_to = fw_any_to;
    int access = BOTH;
    int factory = 0;                 // factory value (numbers)
    bool (*check)(const uint8_t *value, int fw) = nullptr;  // Kind::bytes
    void (*factory_bytes)(uint8_t *value) = nullptr;        // Kind::bytes

    // Both ends are included; with one argument the row holds for that firmware and all later
    // ones.
    Row &fw(int from, int to = fw_any_to) { fw_from = from; fw_to = to; return *this; }
    Row &idx(int lo_, int hi_) { indexes = 1; index_lo = lo_; index_hi = hi_; return *this; }
    Row &only(int access_) { access = access_; return *this; }
    // For settings where a value below the range is also valid, such as 0 beside 20..100.
    Row &orOff(int v) { off = v; return *this; }
    Row &cell() { indexes = 2; index_lo = 0; index_hi = 15; index2_hi = 5; return *this; }
};

// Starting point of the number rows. Without idx() or cell() the row takes no index bytes, and
// without fw() it holds for every firmware.
Row u8(int group, int id, int lo, int hi, int factory)
{
    Row r;
    r.group = group; r.id = id; r.kind = Kind::u8; r.bytes = 1; r.lo = lo; r.hi = hi; r.factory = factory;
    return r;
}

Row flag(int group, int id, int factory = 0) { return u8(group, id, 0, 1, factory); }

// Takes over the range and factory value from u8, then widens the value to two bytes.
Row i16(int group, int id, int lo, int hi, int factory)
{
    Row r = u8(group, id, lo, hi, factory);
    r.kind = Kind::i16;
    r.bytes = 2;
    return r;
}

Row u16(int group, int id, int factory)
{
    Row r = i16(group, id, 0, 65535, factory);
    r.kind = Kind::u16;
    return r;
}

// Both functions are called without a null test, so each composite row must supply them. `check`
// may read `count` bytes, and `factory` may write that many into a buffer already zeroed.
Row bytes(int group, int id, int count, bool (*check)(const uint8_t *, int), void (*factory)(uint8_t *))
{
    Row r;
    r.group = group; r.id = id; r.kind = Kind::bytes; r.bytes = count; r.check = check; r.factory_bytes = factory;
    return r;
}

// Gain codes: 1920 + 20 per dB.
int gain(double dB) { return (int)(1920 + dB * 20 + (dB < 0 ? -0.5 : 0.5)); }

// ---- Composite values ----

bool in_charset(uint8_t c)
{
    // Lower-case letters are not in the set, so a name with one is refused.
    return c == ' ' || c == '!' || c == '&' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
           (c >= '0' && c <= '9') || c == ':' || c == '?' || (c >= 'A' && c <= 'Z') || c == '|';
}

// A name: characters of the device set, then NULs to the end (at least one).
template <int N> bool name_ok(const uint8_t *v, int)
{
    // Finds the first NUL, checking each character before it. An empty name, all NULs, passes.
    int i = 0;
    while (i < N && v[i] != 0) {
        if (!in_charset(v[i]))
            return false;
        i++;
    }
    // No NUL found: a 13-byte field holds at most 12 characters.
    if (i == N)
        return false;
    // Nothing may follow the first NUL, so 'A', NUL, 'B' is refused.
    for (; i < N; i++) {
        if (v[i] != 0)
            return false;
    }
    return true;
}

// Writes nothing: factory() passes a zeroed buffer, which is already the empty name.
void no_name(uint8_t *) {}

// Low byte first: 0x80, 0x07 gives 128 + 1792 = 1920, the gain code of 0 dB.
int le16(const uint8_t *v) { return v[0] | (v[1] << 8); }
// The same two bytes as a signed number: 0xFF, 0xFF gives -1 here and 65535 in le16.
int le16s(const uint8_t *v) { return (int16_t)(uint16_t)le16(v); }

// Frequency 20..20000 Hz, Q 0.2..20, gain -18..6 dB, type 0..32 (0..29
// before firmware 9.00).
bool eq_ok(const uint8_t *v, int fw)
{
    // A count, not the highest type: 33 allows types 0..32.
    int types = fw >= 900 ? 33 : 30;
    // Bytes 0-1 hold the frequency, 2-3 Q in hundredths (100 is Q 1), 4-5 the gain code and 6 the
    // type. The upper gain limit is 1920 + 6 * 20 = 2040.
    return le16(v) >= 20 && le16(v) <= 20000 && le16(v + 2) >= 20 && le16(v + 2) <= 2000 &&
           le16s(v + 4) >= gain(-18) && le16s(v + 4) <= gain(6) && v[6] < types;
}

// A neutral cell: 150 Hz, Q 1, 0 dB, type 0. It must itself pass eq_ok, since a client may write
// back what it read.
void eq_factory(uint8_t *v)
{
    const uint8_t cell[7] = {150, 0, 100, 0, 1920 & 0xFF, 1920 >> 8, 0};
    std::memcpy(v, cell, sizeof cell);
}

// Only the first byte is limited; the second may have any value.
bool remote_ok(const uint8_t *v, int) { return v[0] <= 1; }
bool format_ok(const uint8_t *v, int) { return v[0] <= 83 && v[1] <= 3; }
void format_factory(uint8_t *v) { v[0] = 0; v[1] = 0; }
// Bits 5 and 6 must be clear: 0x1F passes, 0x20 is refused, and bit 7 is free.
bool switches_ok(const uint8_t *v, int) { return (v[0] & 0x60) == 0; }
void zero_factory(uint8_t *v) { v[0] = 0; }

// Rows with the same group and id must take the same number of index bytes, because index_count
// looks only at the first of them. Their firmware or index ranges must not overlap, because find
// returns the first match and a later row would be hidden. A gap is a refusal: connector map index
// 5 has no row, and neither has mode before firmware 8.04.
std::vector<Row> table()
{
    return {
        // Group 0: set-up.
        u8(0, 0, 0, 100, 100),                                      // brightness
        flag(0, 1), flag(0, 2),                                     // display sleep, on-screen display
        bytes(0, 3, 2, remote_ok, format_factory),                  // remote: pairing, id
        i16(0, 10, 5, 200, 100),                                    // standby LED
        flag(0, 16),                                                // lock settings
        flag(0, 17).fw(902),                                        // save off
        // Group 1: operation.
        u8(1, 1, 0, 15, 12),                                        // active input
        i16(1, 2, gain(-80), gain(10), gain(-40)),                  // volume
        flag(1, 5),                                                 // mute
        i16(1, 6, -32768, 32767, gain(0)).fw(902),                  // live centre gain
        i16(1, 7, -32768, 32767, gain(0)).fw(902),                  // live subwoofer gain
        u8(1, 8, 0, 255, 100).fw(902),                              // live balance
        // Group 2: presets 0..4.
        u8(2, 0, 0, 26, 13).idx(0, 4),                              // immersion
        u8(2, 1, 0, 26, 13).idx(0, 4),                              // depth
        u8(2, 4, 0, 26, 23).idx(0, 4),                              // centre
        flag(2, 5).idx(0, 4).fw(1000, 1000),                        // wide stereo
        i16(2, 6, gain(-12), gain(12), gain(0)).idx(0, 4),          // bass gain
        i16(2, 7, 40, 1000, 100).idx(0, 4),                         // bass frequency
        i16(2, 8, gain(-12), gain(12), gain(0)).idx(0, 4),          // treble gain
        i16(2, 9, 1000, 20000, 8000).idx(0, 4),                     // treble frequency
        bytes(2, 10, 1, switches_ok, zero_factory).idx(0, 4),       // switches
        bytes(2, 11, 13, name_ok<13>, no_name).idx(0, 4),           // name
        flag(2, 12).idx(0, 4),                                      // broadcast
        u8(2, 13, 0, 255, 5).only(READ),                            // number of presets
        u8(2, 16, 0, 255, 0).idx(0, 4).fw(804, 900),                // mode
        u8(2, 16, 0, 4, 0).idx(0, 4).fw(901),
        u8(2, 17, 0, 26, 10).idx(0, 4).fw(805),                     // clarity
        u8(2, 18, 0, 26, 26).idx(0, 4).fw(807),                     // dynamic range
        flag(2, 19).idx(0, 0).fw(900),                              // clarity tuning on/off
        u8(2, 19, 0, 255, 4).idx(1, 4).fw(900),                     //   early reflections
        u8(2, 19, 0, 255, 30).idx(5, 8).fw(900),                    //   reverb gain
        u8(2, 19, 0, 255, 12).idx(9, 12).fw(900),                   //   reverb time
        flag(2, 20).only(WRITE),                                    // calibration mode
        i16(2, 21, gain(-10), gain(10), gain(0)).idx(0, 4).fw(902), // preset gain
        i16(2, 22, 20, 100, 0).orOff(0).idx(0, 4).fw(1000),         // low cut
        i16(2, 23, gain(-10), gain(10), gain(0)).idx(0, 4).fw(1000),// centre gain
        u8(2, 24, 0, 26, 0).idx(0, 4).fw(1001),                     // width
        // Group 3: inputs 0..15.
        bytes(3, 0, 15, name_ok<15>, no_name).idx(0, 15).fw(0, 803),// name
        bytes(3, 0, 14, name_ok<14>, no_name).idx(0, 15).fw(804, 899),
        bytes(3, 0, 13, name_ok<13>, no_name).idx(0, 15).fw(900),
        u8(3, 1, 0, 250, 0).idx(0, 15),                             // delay
        i16(3, 2, gain(-10), gain(10), gain(0)).idx(0, 15).fw(0, 806), // gain
        i16(3, 2, gain(-10), gain(20), gain(0)).idx(0, 15).fw(807),
        flag(3, 3).idx(0, 15),                                      // hide
        u8(3, 4, 0, 4, 0).idx(0, 15),                               // HDMI output shown
        u8(3, 5, 0, 23, 0).idx(0, 15),                              // physical input
        u8(3, 6, 0, 4, 0).idx(0, 15),                               // preset
        u8(3, 7, 0, 255, 16).only(READ),                            // number of inputs
        // Group 4: outputs 0..15.
        i16(4, 0, gain(-10), gain(10), gain(0)).idx(0, 15).fw(0, 803), // gain
        i16(4, 0, 1678, gain(12), gain(0)).idx(0, 15).fw(804),
        i16(4, 1, -5000, 5000, 0).idx(0, 15),                       // delay
        u8(4, 2, 0, 2, 2),                                          // limiter
        flag(4, 5).idx(0, 15),                                      // polarity
        i16(4, 6, 20, 100, 0).orOff(0),                             // subsonic
        // Group 5: bass management.
        u8(5, 0, 0, 2, 0).idx(0, 14),                               // loudspeaker size
        u8(5, 0, 0, 0, 0).idx(15, 15),                              //   SUB: LARGE only
        u8(5, 1, 0, 80, 1).idx(0, 1),                               // crossover order code
        i16(5, 2, 20, 250, 80).idx(0, 1),                           // crossover frequency
        i16(5, 4, gain(-10), gain(20), gain(0)).fw(0, 899),         // sub overhead
        i16(5, 4, gain(-20), gain(20), gain(0)).fw(900),
        i16(5, 5, gain(-10), gain(0), gain(0)).orOff(0),            // LFE gain
        i16(5, 6, gain(-10), gain(10), gain(0)),                    // bass trim
        // Group 6: equalisers.
        bytes(6, 0, 7, eq_ok, eq_factory).cell(),                   // EQ cell (output, cell)
        u8(6, 2, 0, 255, 6).only(READ),                             // cells per channel
        i16(6, 3, -32768, 32767, gain(0)).fw(804),                  // EQ-on gain
        // Group 7: loudspeaker configuration.
        bytes(7, 0, 2, format_ok, format_factory),                  // format, flags
        u16(7, 2, 0).idx(0, 4),                                     // connector maps
        u16(7, 2, 0).idx(15, 15),
    };
}

// Built on first use and never changed afterwards, so the row pointers that find returns stay
// valid.
const std::vector<Row> &rows()
{
    static const std::vector<Row> all = table();
    return all;
}

// Tells how long the request's head is before a row can be chosen, as choosing one needs the index
// bytes. It ignores firmware and returns 0 for an unknown parameter, which find then rejects.
int index_count(int group, int id)
{
    for (const Row &r : rows()) {
        if (r.group == group && r.id == id)
            return r.indexes;
    }
    return 0;
}

// `index` must hold as many bytes as the parameter takes; parameter() checks the length first. For
// the input gain (3, 2), firmware 8.06 gets the row up to +10 dB and 8.07 the one up to +20 dB.
// Null means that this firmware has no such parameter or index.
const Row *find(int group, int id, int fw, const uint8_t *index)
{
    for (const Row &r : rows()) {
        if (r.group != group || r.id != id || fw < r.fw_from || fw > r.fw_to)
            continue;
        if (r.indexes >= 1 && (index[0] < r.index_lo || index[0] > r.index_hi))
            continue;
        if (r.indexes == 2 && index[1] > r.index2_hi)
            continue;
        return &r;
    }
    return nullptr;
}

// Reads the row's full value width from `v`, so the caller must have checked the request's length.
bool value_ok(const Row &r, const uint8_t *v, int fw)
{
    int x;
    switch (r.kind) {
    case Kind::bytes:
        return r.check(v, fw);
    case Kind::u8:
        x = v[0];
        break;
    case Kind::i16:
        x = le16s(v);
        break;
    default:
        x = le16(v);
        break;
    }
    // For the low cut, 20..100 and the extra 0 pass, while 10 is refused.
    return (x >= r.lo && x <= r.hi) || x == r.off;
}

// The value of a parameter never written, in wire form: a 16-bit 1920 becomes 0x80, 0x07.
std::vector<uint8_t> factory(const Row &r)
{
    std::vector<uint8_t> v((size_t)r.bytes, 0);
    if (r.kind == Kind::bytes)
        r.factory_bytes(v.data());
    else if (r.kind == Kind::u8)
        v[0] = (uint8_t)r.factory;
    else
        v = {(uint8_t)(r.factory & 0xFF), (uint8_t)((r.factory >> 8) & 0xFF)};
    return v;
}

// Answers a read or write of any table parameter. The request is group, id, index bytes and, for a
// write, the value; at least two bytes must be present, as both are read at once. It returns true
// on every path, refusals included, with the answer in `out`.
bool parameter(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    // The group is the low six bits of the first byte; the upper two are masked off.
    int group = rq[0] & 0x3F, id = rq[1];
    // An EQ cell has two index bytes, so its head is 4 bytes and a complete write is 4 + 7 = 11.
    size_t head = 2 + (size_t)index_count(group, id);
    // The length test keeps find from reading index bytes that a short request does not have.
    const Row *r = rq.size() >= head ? find(group, id, d.firmware(), rq.data() + 2) : nullptr;
    // Cut to the request's length, since this runs before a short request is turned away.
    std::vector<uint8_t> index(rq.begin() + 2, rq.begin() + (long)std::min(head, rq.size()));
    // The refusal is the answer until a check succeeds, so the early returns below need not set
    // one.
    out = zeqSimRefusal(rq);
    if (!r)
        return true;
    if (zeqSimIsWrite(rq)) {
        // The order matters: value_ok reads the value bytes, so the exact length must be
        // established before it runs.
        if (!(r->access & WRITE) || rq.size() != head + (size_t)r->bytes ||
            !value_ok(*r, rq.data() + head, d.firmware()))
            return true;
        // Stored as received, so a later read returns the same bytes without conversion.
        d.params.set(group, id, index, std::vector<uint8_t>(rq.begin() + (long)head, rq.end()));
        out = zeqSimEcho(rq, 2);
        return true;
    }
    // A read carries nothing after the index, so one extra byte is refused, as is reading a
    // write-only parameter such as the calibration mode.
    if (!(r->access & READ) || rq.size() != head)
        return true;
    std::vector<uint8_t> value = d.params.get(group, id, index);
    // Empty can only mean never written, since every row has at least one value byte.
    if (value.empty())
        value = factory(*r);
    out = zeqSimEcho(rq, head);
    out.insert(out.end(), value.begin(), value.end());
    return true;
}

// Accepts only a write of exactly two bytes, without index or value. It counts the command and
// leaves the stored settings as they are.
bool apply_presets(ZeqSimDevice &d, const std::vector<uint8_t> &rq, std::vector<uint8_t> &out)
{
    if (!zeqSimIsWrite(rq) || rq.size() != 2) {
        out = zeqSimRefusal(rq);
        return true;
    }
    d.params.applies++;
    out = zeqSimEcho(rq, 2);
    return true;
}

} // namespace

// Registers one handler per group and id. The set removes repeats, as the input name alone has
// three rows; parameter() picks the row at each request, when firmware and index are known.
void zeqSimAddSettingsCommands(ZeqSim &sim)
{
    std::set<std::pair<int, int>> known;
    for (const Row &r : rows())
        known.insert({r.group, r.id});
    for (const auto &gi : known)
        sim.onApplication(gi.first, gi.second, parameter);
    // A command without a value, so it has no table row and needs a handler of its own.
    sim.onApplication(2, 14, apply_presets);
}

} // namespace zeqtest
