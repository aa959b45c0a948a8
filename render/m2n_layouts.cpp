// Layouts, the downmix table and the channel map of the upmix renderer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/m2n_core.h"

// Fills the unused entries of the tables below; m2n_find_role rejects negative values, so a filler
// never matches as a role.
#define X -1
// The role row is packed in the order of the channel names, while the slot row may have holes:
// Quad keeps 6 and 7 at slots 4 and 5 and leaves 2 and 3 empty. Code is what counts, not the name:
// Ltr is 17 in 7.1.4 but 19 in 7.1.6, where 17 belongs to Ltm.
const m2n_layout m2n_layouts[M2N_LAYOUTS] = {
    // name     channels                                        role row                                         slot row
    {"Stereo", "L R",                                           {0, 2, X, X, X, X, X, X, X, X, X, X, X, X, X, X}, {0, 2, X, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    {"Quad",   "L R Ls Rs",                                     {0, 2, 6, 7, X, X, X, X, X, X, X, X, X, X, X, X}, {0, 2, X, X, 6, 7, X, X, X, X, X, X, X, X, X, X}},
    {"LRC",    "L R C",                                         {0, 2, 1, X, X, X, X, X, X, X, X, X, X, X, X, X}, {0, 2, 1, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    {"5.1",    "L R C LFE Ls Rs",                               {0, 2, 1, 3, 6, 7, X, X, X, X, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, X, X, X, X, X, X, X, X, X, X}},
    {"7.1",    "L R C LFE Lss Rss Lsr Rsr",                     {0, 2, 1, 3, 6, 7, 8, 9, X, X, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, X, X, X, X, X, X, X, X}},
    {"5.1.2",  "L R C LFE Ls Rs Lts Rts",                       {0, 2, 1, 3, 6, 7, 15, 16, X, X, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, X, X, 15, 16, X, X, X, X, X, X}},
    {"5.1.4",  "L R C LFE Ls Rs Lts Rts Ltr Rtr",               {0, 2, 1, 3, 6, 7, 15, 16, 17, 18, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, X, X, 15, 16, 17, 18, X, X, X, X}},
    {"7.1.2",  "L R C LFE Lss Rss Lsr Rsr Lts Rts",             {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, X, X, X, X, X, X}},
    {"7.1.4",  "L R C LFE Lss Rss Lsr Rsr Lts Rts Ltr Rtr",     {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, 17, 18, X, X, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, 17, 18, X, X, X, X}},
    {"7.1.6",  "L R C LFE Lss Rss Lsr Rsr Lts Rts Ltm Rtm Ltr Rtr", {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 15, 16, 17, 18, 19, 20, X, X}},
    {"9.1",    "L R C LFE Lss Rss Lsr Rsr Lw Rw",               {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, X, X, X, X, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, X, X, X, X, X, X}},
    {"9.1.2",  "L R C LFE Lss Rss Lsr Rsr Lw Rw Lts Rts",       {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, X, X, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, X, X, X, X}},
    {"9.1.4",  "L R C LFE Lss Rss Lsr Rsr Lw Rw Lts Rts Ltr Rtr", {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, 17, 18, X, X}, {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, 17, 18, X, X}},
    {"9.1.6",  "L R C LFE Lss Rss Lsr Rsr Lw Rw Lts Rts Ltm Rtm Ltr Rtr", {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, 17, 18, 19, 20}, {0, 2, 1, 3, 6, 7, 8, 9, 4, 5, 15, 16, 17, 18, 19, 20}},
};

namespace {

// Downmix rows: code, first target, second target (-1 none), gain dB. Code 32
// continues the row before it with two more targets; code -1 ends the table.
struct DownmixRow {
    int code, first, second;
    float dB;
};

// Rows of a code are tried from the top, so their order is the preference. Role 8 goes to 6 at
// full gain, else to 4 at -3 dB, else to 0 at -3 dB.
const DownmixRow kDownmix[] = {
    {1, 0, 2, -3},
    {6, 4, X, -3}, {6, 0, X, -3},
    {7, 5, X, -3}, {7, 2, X, -3},
    {8, 6, X, 0}, {8, 4, X, -3}, {8, 0, X, -3},
    {9, 7, X, 0}, {9, 5, X, -3}, {9, 2, X, -3},
    {11, 10, 12, -3}, {11, 1, X, 0}, {11, 0, 2, -3},
    {3, 0, 2, -3},
    {21, 17, 18, -6}, {32, 19, 20, -6},
    {15, 0, X, -3},
    {16, 2, X, -3},
    {17, 10, 13, -3}, {17, 10, 6, -3}, {17, 0, 6, -3}, {17, 0, X, -3},
    {18, 12, 14, -3}, {18, 12, 7, -3}, {18, 2, 7, -3}, {18, 2, X, -3},
    {19, 6, X, -3}, {19, 0, X, -3},
    {20, 7, X, -3}, {20, 2, X, -3},
    {21, 10, 12, -6}, {32, 13, 14, -6}, {21, 10, 12, -3}, {21, 0, 2, -6}, {32, 6, 7, -6}, {21, 0, 2, -3},
    {4, 0, 6, -3}, {4, 0, X, 0},
    {5, 2, 7, -3}, {5, 2, X, 0},
    {10, 0, X, 0},
    {12, 2, X, 0},
    {13, 6, X, 0}, {13, 17, X, -3}, {13, 4, X, -3}, {13, 10, X, -3}, {13, 0, X, -3},
    {14, 7, X, 0}, {14, 18, X, -3}, {14, 5, X, -3}, {14, 12, X, -3}, {14, 2, X, -3},
    {22, 0, X, 0},
    {23, 2, X, 0},
    {24, 1, X, 0}, {24, 0, 2, -3},
    {-1, X, X, 0},
};

// Room-signal order: code, flags, whether 0x40 is added when the input carries it.
struct RoomRow {
    int code, flags, carried;
};

// The order here sets the numbering of the room signals, whatever the order of the outputs. Roles
// 1 and 3 have no row, which is why the expected count in m2n_build_channel_map leaves C and LFE
// out.
const RoomRow kRoomOrder[] = {
    {0, 0x41, 0}, {2, 0x41, 0},
    {10, 0x09, 1}, {12, 0x09, 1},
    {4, 0x04, 0}, {5, 0x04, 0},
    {15, 0x09, 0}, {16, 0x09, 0},
    {17, 0x0C, 0}, {18, 0x0C, 0},
    {22, 0x21, 0}, {23, 0x21, 0},
    {6, 0x04, 1}, {7, 0x04, 1},
    {13, 0x0C, 1}, {14, 0x0C, 1},
    {8, 0x04, 1}, {9, 0x04, 1},
    {19, 0x0C, 0}, {20, 0x0C, 0},
    {24, 0x21, 0},
    {11, 0x0B, 0},
    {21, 0x1C, 0},
    {25, 0x0C, 0}, {25, 0x0C, 0}, {25, 0x0C, 0}, {25, 0x0C, 0}, {25, 0x0C, 0}, {25, 0x0C, 0}, {25, 0x0C, 0},
};
#undef X

// The caller passes its own __LINE__, so the message points at the check that failed. The process
// ends here, so callers need no error path.
[[noreturn]] void map_bug(int line)
{
    std::fprintf(stderr, "ERROR: channel map/downmix bug! -> %s: %d\n", __FILE__, line);
    std::exit(-1);
}

[[noreturn]] void too_small(const char* which)
{
    std::fprintf(stderr, "Constant %s is too small!\n", which);
    std::exit(-1);
}

// Position of a role in the packed output list, not its slot; out_map turns it into a slot. Gives
// -1 for an absent role or a code of -1, and the first position for a duplicate. out_role and
// n_roles must be filled first.
int role_index(const m2n_core* c, int code)
{
    int i;
    m2n_find_role(c->out_role, c->n_roles, code, &i);
    return i;
}

// Position among the internal inputs, not the caller's channel number, which is in in_index. Needs
// n_internal, so it works only after step 1 of m2n_build_channel_map.
int input_index(const m2n_core* c, int code)
{
    int i;
    m2n_find_role(c->in_role, c->n_internal, code, &i);
    return i;
}

// Appends a route; the list holds M2N_ROUTES_MAX entries before its end mark.
void add_route(m2n_core* c, int* count, int input, int output, float gain, int kind)
{
    // Tested before the write, so a full list ends the process instead of running over the array.
    if (*count >= M2N_ROUTES_MAX) too_small("NROUTEMAX");
    c->routes[(*count)++] = {input, output, gain, kind};
}

// Routes of internal input u, whose code v the output lacks, by the downmix table.
void downmix_routes(m2n_core* c, int* count, int u, int v)
{
    int row = 0;
    while (kDownmix[row].code != -1 && kDownmix[row].code != v) ++row;
    // A role without a row, such as 25, cannot be mixed down and ends the process.
    if (kDownmix[row].code == -1) map_bug(__LINE__);
    // Only the first target decides whether a row fits. For role 8 into stereo, the rows to 6 and
    // 4 are passed over and the row to 0 is taken.
    while (role_index(c, kDownmix[row].first) < 0) {
        ++row;
        // Stepping onto another code, or onto the end mark, means that no target was found; the
        // check also stops the walk from leaving the table.
        if (kDownmix[row].code != v) map_bug(__LINE__);
    }
    const DownmixRow& r = kDownmix[row];
    // The dB value is an amplitude gain: -3 gives about 0.708 and -6 about 0.501.
    const float g = (float)std::pow(10.0, r.dB / 20.0);
    add_route(c, count, u, role_index(c, r.first), g, -1);
    // Covers both a row with no second target, as role_index(-1) is -1, and a second target the
    // output lacks. The single route then keeps the gain of the row, and a continuation row is not
    // looked at.
    if (role_index(c, r.second) < 0) return;
    add_route(c, count, u, role_index(c, r.second), g, -1);
    const DownmixRow& next = kDownmix[row + 1];
    // The continuation counts only if both its targets exist. Role 21 into 17, 18, 19 and 20
    // becomes four routes at -6 dB, but two if 19 or 20 is absent. Reading row + 1 stays inside
    // the table because the end row is never chosen.
    if (next.code == 32 && role_index(c, next.first) >= 0 && role_index(c, next.second) >= 0) {
        const float g2 = (float)std::pow(10.0, next.dB / 20.0);
        add_route(c, count, u, role_index(c, next.first), g2, -1);
        add_route(c, count, u, role_index(c, next.second), g2, -1);
    }
}

}  // namespace

// Length up to the last used entry, holes included: 4 for the role row of Quad but 6 for its slot
// row. A row of fillers gives 0.
int m2n_row_count(const int* row)
{
    int n = 0;
    for (int i = 0; i < M2N_ROW; ++i)
        if (row[i] != -1) n = i + 1;
    return n;
}

// Returns how often the value occurs and stores the first position, or -1 if there is none.
// index_out may be null when only the count matters.
int m2n_find_role(const int* list, int count, int value, int* index_out)
{
    int first = -1;
    int hits = 0;
    if (value >= 0)
        for (int i = 0; i < count; ++i)
            if (list[i] == value) {
                if (first < 0) first = i;
                ++hits;
            }
    if (index_out) *index_out = first;
    return hits;
}

// The steps depend on each other: role_index needs the output list of step 2, input_index the
// input list of step 1. Bad layouts end the process, so the return value is always 0. tuning may
// be null.
int m2n_build_channel_map(float sample_rate, int n_in, const int* in_roles, int n_slots,
                          const int* out_slots, m2n_tuning* tuning, m2n_core* c)
{
    // Clears counts and flags too, so nothing from an earlier map survives.
    std::memset(c, 0, sizeof *c);
    // 1. Internal inputs: L, R, C, then every role of 3 and above.
    int il, ir, ic;
    m2n_find_role(in_roles, n_in, M2N_ROLE_L, &il);
    m2n_find_role(in_roles, n_in, M2N_ROLE_R, &ir);
    m2n_find_role(in_roles, n_in, M2N_ROLE_C, &ic);
    // L and R are required because later code relies on them at internal positions 0 and 1; C is
    // optional.
    if (il < 0 || ir < 0) map_bug(__LINE__);
    int n = 0;
    c->in_role[n] = M2N_ROLE_L; c->in_index[n++] = il;
    c->in_role[n] = M2N_ROLE_R; c->in_index[n++] = ir;
    // in_index leads back to the caller's channel. Inputs ordered C, L, R, LFE give in_index 1, 2,
    // 0, 3.
    if (ic >= 0) { c->in_role[n] = M2N_ROLE_C; c->in_index[n++] = ic; }
    for (int i = 0; i < n_in; ++i)
        if (in_roles[i] >= 3) {
            // Repeated roles of 3 and above each take an entry, so the limit is tested for each
            // one.
            if (n >= M2N_CHANNELS_MAX) too_small("NINMAX");
            c->in_role[n] = in_roles[i];
            c->in_index[n++] = i;
        }
    c->n_internal = n;
    c->n_in = n_in;

    // 2. Output roles and positions.
    int roles = 0;
    // Holes are skipped but slot numbers are kept: the slot row of Quad gives roles 0, 2, 6, 7
    // with out_map 0, 1, 4, 5.
    for (int i = 0; i < n_slots; ++i)
        if (out_slots[i] >= 0) {
            if (roles >= M2N_CHANNELS_MAX) too_small("NOUTMAX");
            c->out_role[roles] = out_slots[i];
            c->out_map[roles++] = i;
        }
    c->n_roles = roles;
    c->pos_l = role_index(c, M2N_ROLE_L);
    c->pos_r = role_index(c, M2N_ROLE_R);
    c->pos_c = role_index(c, M2N_ROLE_C);
    // Roles 4 and 5 are preferred to 6 and 7 as the side pair; without either the position is -1.
    // In 9.1 the left one is position 8, in 7.1 position 4.
    c->pos_side_l = role_index(c, 4) >= 0 ? role_index(c, 4) : role_index(c, 6);
    c->pos_side_r = role_index(c, 5) >= 0 ? role_index(c, 5) : role_index(c, 7);
    // The first pair whose left role exists wins, and the last pair falls back to L and R. In
    // 7.1.4 this picks 15 and 16 at positions 8 and 9; the rear search below picks 17 and 18 at 10
    // and 11.
    static const int front_height[][2] = {{10, 12}, {15, 16}, {0, 2}};
    for (const auto& p : front_height)
        if (role_index(c, p[0]) >= 0) {
            c->pos_fh_l = role_index(c, p[0]);
            c->pos_fh_r = role_index(c, p[1]);
            break;
        }
    static const int rear_height[][2] = {{13, 14}, {17, 18}, {6, 7}, {0, 2}};
    for (const auto& p : rear_height)
        if (role_index(c, p[0]) >= 0) {
            c->pos_rh_l = role_index(c, p[0]);
            c->pos_rh_r = role_index(c, p[1]);
            break;
        }
    c->out_has_6 = role_index(c, 6) >= 0;
    c->out_has_4 = role_index(c, 4) >= 0;

    // 3. Tuning defaults and the flags the inputs decide.
    if (tuning) {
        m2n_tuning_defaults(tuning, sample_rate);
        // An input that already has these height roles switches the matching taps off. This
        // follows the defaults call, which could otherwise overwrite the cleared flags.
        if (input_index(c, 10) >= 0 || input_index(c, 15) >= 0) tuning->flags &= ~M2N_TAPS_FRONT;
        if (input_index(c, 13) >= 0 || input_index(c, 19) >= 0) tuning->flags &= ~M2N_TAPS_SIDE;
    }

    // 4. Internal positions.
    c->in_l = 0;
    c->in_r = 1;
    c->in_c = input_index(c, M2N_ROLE_C);
    c->in_6 = input_index(c, 6);
    c->in_7 = input_index(c, 7);
    // One role per side is enough, and the two need not be a pair: 6 with 12 counts as having
    // sides.
    const bool left_side = input_index(c, 6) >= 0 || input_index(c, 10) >= 0 || input_index(c, 13) >= 0;
    const bool right_side = input_index(c, 7) >= 0 || input_index(c, 12) >= 0 || input_index(c, 14) >= 0;
    c->in_has_sides = left_side && right_side;

    // 5. Direct routes.
    int routes = 0;
    for (int u = 0; u < n; ++u) {
        const int v = c->in_role[u];
        // L and R get no direct route.
        if (v == M2N_ROLE_L || v == M2N_ROLE_R) continue;
        const int out = role_index(c, v);
        if (out < 0) {
            downmix_routes(c, &routes, u, v);
            continue;
        }
        const int rear = v == 6 ? 8 : v == 7 ? 9 : -1;
        // When the output has a rear role that the input lacks, the side signal is shared between
        // both. 5.1 into 7.1 sends 6 to 6 and 8 at 0.71 each, which keeps the power near 1 (2 x
        // 0.504).
        if (rear >= 0 && input_index(c, rear) < 0 && role_index(c, rear) >= 0) {
            add_route(c, &routes, u, out, 0.71f, -3);
            add_route(c, &routes, u, role_index(c, rear), 0.71f, -4);
        } else {
            add_route(c, &routes, u, out, 1.0f, -1);
        }
    }
    // In a full list the end mark lands at index M2N_ROUTES_MAX.
    c->routes[routes] = {-1, 0, 0.0f, 0};

    // 6. Room signals: every output role but C and LFE.
    const int expected = roles - (c->pos_c >= 0) - (role_index(c, M2N_ROLE_LFE) >= 0);
    int count = 0;
    for (const RoomRow& r : kRoomOrder) {
        const int out = role_index(c, r.code);
        if (out < 0) continue;
        if (count >= M2N_CHANNELS_MAX) break;
        const int carried = r.carried && input_index(c, r.code) >= 0 ? M2N_RS_CARRIED : 0;
        c->room[count++] = {out, r.flags | carried};
    }
    // Catches an output role that has no row in kRoomOrder, or one listed twice, which the table
    // walk finds only once.
    if (count != expected) {
        std::fprintf(stderr, "Number of room signals inconsistent!\n(nroom = %d, i = %d)\n", expected, count);
        std::exit(-1);
    }
    // Small layouts repeat their signals: stereo goes from 2 to 6, 5.1 from 4 to 8, while 5.1.2
    // stays at 6. Copies keep both output and flags.
    const int copies = count == 2 ? 3 : count == 4 ? 2 : 1;
    for (int k = 1; k < copies; ++k)
        for (int i = 0; i < count; ++i) c->room[k * count + i] = c->room[i];
    c->n_room = count * copies;

    // 7. Output channels.
    c->n_out = n_slots;
    c->sample_rate = sample_rate;
    c->frame_length = tuning ? tuning->frame_length : 0;
    return 0;
}
