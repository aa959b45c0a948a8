// Layouts and channel map: routes, gains and room lists worked out by hand
// from the layout, downmix and room-order tables, every layout onto itself
// and from Stereo, the role search, and the exits on impossible maps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/m2n_core.h"

namespace {

// Builds channel maps for pairs of layouts and compares their routes, room lists, positions and
// tuning flags with tables worked out by hand. A Map passes the roles of one m2n_layouts entry and
// the slots of another to m2n_build_channel_map, and the tests then read its core. Routes and room
// signals hold indices, so these are first turned into role codes through in_role and out_role.
// The layout numbers in the tables index m2n_layouts, whose order RowsAndCounts pins. Impossible
// maps end the process and therefore run in death tests.
const float k3dB = 0.70794578f;  // 10^(-3/20)

// Use this only for pairs that can be mapped: the constructor has no error path, and a refused map
// would end the whole test program.
struct Map {
    m2n_tuning tuning;
    m2n_core core;
    Map(int in_layout, int out_layout)
    {
        const m2n_layout& in = m2n_layouts[in_layout];
        const m2n_layout& out = m2n_layouts[out_layout];
        m2n_build_channel_map(48000.0f, m2n_row_count(in.roles), in.roles, m2n_row_count(out.slots),
                              out.slots, &tuning, &core);
    }
    std::vector<m2n_route> routes() const
    {
        std::vector<m2n_route> r;
        // The route list has no count; a negative input marks its end.
        for (int i = 0; core.routes[i].input >= 0; ++i) r.push_back(core.routes[i]);
        return r;
    }
};

struct Route {
    int input_code, output_code;
    float gain;
    int kind;
};

void expect_routes(const Map& m, const std::vector<Route>& want, const char* what)
{
    const auto got = m.routes();
    // The sizes must agree before the loop indexes both lists. Order counts too, since route i is
    // compared with row i.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(m.core.in_role[got[i].input], want[i].input_code) << what << " route " << i;
        EXPECT_EQ(m.core.out_role[got[i].output], want[i].output_code) << what << " route " << i;
        EXPECT_NEAR(got[i].gain, want[i].gain, 1e-4f) << what << " route " << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << what << " route " << i;
    }
}

TEST(M2nLayouts, RowsAndCounts)
{
    // Row order fixes the layout numbers used below, such as 3 for 5.1 and 8 for 7.1.4. If
    // M2N_LAYOUTS grows, the rows not filled in have a null name and fail here until they are
    // added.
    struct Case {
        const char* name;
        int inputs, outputs;
    } want[M2N_LAYOUTS] = {{"Stereo", 2, 2}, {"Quad", 4, 6}, {"LRC", 3, 3}, {"5.1", 6, 6},
                           {"7.1", 8, 8}, {"5.1.2", 8, 10}, {"5.1.4", 10, 12}, {"7.1.2", 10, 10},
                           {"7.1.4", 12, 12}, {"7.1.6", 14, 14}, {"9.1", 10, 10}, {"9.1.2", 12, 12},
                           {"9.1.4", 14, 14}, {"9.1.6", 16, 16}};
    for (int k = 0; k < M2N_LAYOUTS; ++k) {
        EXPECT_STREQ(m2n_layouts[k].name, want[k].name);
        EXPECT_EQ(m2n_row_count(m2n_layouts[k].roles), want[k].inputs) << k;
        EXPECT_EQ(m2n_row_count(m2n_layouts[k].slots), want[k].outputs) << k;
    }
}

TEST(M2nLayouts, EveryLayoutOntoItselfRoutesOneToOne)
{
    // Room signals: all output roles but C and LFE; 2 tripled, 4 doubled.
    const int room[M2N_LAYOUTS] = {6, 8, 6, 8, 6, 6, 8, 8, 10, 12, 8, 10, 12, 14};
    for (int k = 0; k < M2N_LAYOUTS; ++k) {
        const Map m(k, k);
        EXPECT_EQ(m.core.n_room, room[k]) << k;
        EXPECT_EQ(m.core.n_out, m2n_row_count(m2n_layouts[k].slots)) << k;
        EXPECT_EQ(m.core.n_internal, m2n_row_count(m2n_layouts[k].roles)) << k;
        const auto routes = m.routes();
        // The front pair, codes 0 and 2, never appears as a route, hence the two fewer: Stereo
        // gives none and 5.1 gives four.
        EXPECT_EQ((int)routes.size(), m.core.n_internal - 2) << k;
        for (const m2n_route& r : routes) {
            EXPECT_EQ(m.core.in_role[r.input], m.core.out_role[r.output]) << k;
            EXPECT_EQ(r.gain, 1.0f) << k;
            EXPECT_EQ(r.kind, -1) << k;
        }
        // out_map leads from a role's index to its slot. The two differ where a layout has more
        // slots than roles, so the code is checked through the slot row.
        for (int i = 0; i < m.core.n_roles; ++i)
            EXPECT_EQ(m2n_layouts[k].slots[m.core.out_map[i]], m.core.out_role[i]) << k;
    }
}

TEST(M2nLayouts, StereoOntoEveryLayout)
{
    const int room[M2N_LAYOUTS] = {6, 8, 6, 8, 6, 6, 8, 8, 10, 12, 8, 10, 12, 14};
    for (int k = 0; k < M2N_LAYOUTS; ++k) {
        const Map m(0, k);
        // With only codes 0 and 2 at the input there is nothing left to route, whatever the output
        // layout.
        EXPECT_TRUE(m.routes().empty()) << k;
        EXPECT_EQ(m.core.n_room, room[k]) << k;
        EXPECT_EQ(m.core.n_internal, 2);
        // Only the front pair is carried by the input.
        for (int i = 0; i < m.core.n_room; ++i) {
            const int code = m.core.out_role[m.core.room[i].output];
            EXPECT_EQ((m.core.room[i].flags & M2N_RS_CARRIED) != 0, code == 0 || code == 2) << k;
        }
    }
}

TEST(M2nLayouts, RoomListsOfTheWorkedCases)
{
    // Flag 0x40 marks a carried signal: codes 6 and 7 have 0x04 from Stereo but 0x44 from 5.1,
    // which has those channels itself. The order is part of the result and is not numeric; in the
    // last case 15 to 18 come before 6.
    struct Case {
        int in, out;
        std::vector<int> codes, flags;
    } cases[] = {
        {0, 0, {0, 2, 0, 2, 0, 2}, {0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
        {0, 3, {0, 2, 6, 7, 0, 2, 6, 7}, {0x41, 0x41, 0x04, 0x04, 0x41, 0x41, 0x04, 0x04}},
        {3, 4, {0, 2, 6, 7, 8, 9}, {0x41, 0x41, 0x44, 0x44, 0x04, 0x04}},
        {0, 9, {0, 2, 15, 16, 17, 18, 6, 7, 8, 9, 19, 20}, {0x41, 0x41, 9, 9, 12, 12, 4, 4, 4, 4, 12, 12}},
    };
    for (const Case& c : cases) {
        const Map m(c.in, c.out);
        ASSERT_EQ(m.core.n_room, (int)c.codes.size());
        for (size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(m.core.out_role[m.core.room[i].output], c.codes[i]) << c.in << "->" << c.out << " " << i;
            EXPECT_EQ(m.core.room[i].flags, c.flags[i]) << c.in << "->" << c.out << " " << i;
        }
    }
}

TEST(M2nLayouts, DownmixRoutes)
{
    // Each route is input code, output code, gain and kind. From 5.1 to 7.1, code 6 is split over
    // 6 and 8 at 0.71 each, which keeps the power near one (2 x 0.71^2 = 1.008), and only such
    // splits have kinds -3 and -4. The tolerance of 1e-4 tells 0.71 from k3dB, so the two
    // constants are not interchangeable.
    struct Case {
        int in, out;
        std::vector<Route> routes;
    } cases[] = {
        {3, 0, {{1, 0, k3dB, -1}, {1, 2, k3dB, -1}, {3, 0, k3dB, -1}, {3, 2, k3dB, -1},
                {6, 0, k3dB, -1}, {7, 2, k3dB, -1}}},
        {3, 4, {{1, 1, 1, -1}, {3, 3, 1, -1}, {6, 6, 0.71f, -3}, {6, 8, 0.71f, -4},
                {7, 7, 0.71f, -3}, {7, 9, 0.71f, -4}}},
        {8, 3, {{1, 1, 1, -1}, {3, 3, 1, -1}, {6, 6, 1, -1}, {7, 7, 1, -1}, {8, 6, 1, -1},
                {9, 7, 1, -1}, {15, 0, k3dB, -1}, {16, 2, k3dB, -1}, {17, 0, k3dB, -1},
                {17, 6, k3dB, -1}, {18, 2, k3dB, -1}, {18, 7, k3dB, -1}}},
        {1, 5, {{6, 6, 1, -1}, {7, 7, 1, -1}}},
        {13, 2, {{1, 1, 1, -1}, {3, 0, k3dB, -1}, {3, 2, k3dB, -1}, {6, 0, k3dB, -1},
                 {7, 2, k3dB, -1}, {8, 0, k3dB, -1}, {9, 2, k3dB, -1}, {4, 0, k3dB, -1},
                 {5, 2, k3dB, -1}, {15, 0, k3dB, -1}, {16, 2, k3dB, -1}, {17, 0, k3dB, -1},
                 {18, 2, k3dB, -1}, {19, 0, k3dB, -1}, {20, 2, k3dB, -1}}},
    };
    for (const Case& c : cases) {
        const Map m(c.in, c.out);
        expect_routes(m, c.routes, m2n_layouts[c.in].name);
    }
    // Quad to 5.1.2: ten slots, heights in slots 8 and 9.
    const Map q(1, 5);
    EXPECT_EQ(q.core.n_out, 10);
    // The seventh role lands in the ninth slot, so a role index must not be used as an output
    // channel number.
    EXPECT_EQ(q.core.out_map[6], 8);
    EXPECT_EQ(q.core.out_map[7], 9);
}

TEST(M2nLayouts, PositionsAndFlags)
{
    const Map stereo(0, 0);
    EXPECT_EQ(stereo.core.pos_fh_l, stereo.core.pos_l);  // fall back to L, R
    EXPECT_EQ(stereo.core.pos_rh_r, stereo.core.pos_r);
    EXPECT_EQ(stereo.tuning.flags, 0x042009FF);
    EXPECT_EQ(stereo.tuning.frame_length, 512);
    const Map heights(5, 9);  // 5.1.2 in: code 15 clears the front taps
    EXPECT_EQ(heights.tuning.flags & M2N_TAPS_FRONT, 0);
    EXPECT_NE(heights.tuning.flags & M2N_TAPS_SIDE, 0);
    EXPECT_EQ(heights.core.out_role[heights.core.pos_fh_l], 15);
    EXPECT_EQ(heights.core.out_role[heights.core.pos_rh_l], 17);
    // Quad has no code 17, so pos_rh_l settles on code 6 here instead of going back to the front
    // pair as it does for Stereo.
    const Map quad(0, 1);
    EXPECT_EQ(quad.core.out_role[quad.core.pos_rh_l], 6);
    m2n_tuning t;
    // The frame length follows the sample rate, so a frame lasts about 10.7 ms at both 48 and 96
    // kHz.
    m2n_tuning_defaults(&t, 96000.0f);
    EXPECT_EQ(t.frame_length, 1024);
}

TEST(M2nLayouts, FindRole)
{
    // Code 6 stands at 2, 3 and 5: the search returns the number of matches, 3, and stores the
    // first index, 2.
    const int list[] = {0, 2, 6, 6, 7, 6};
    struct Case {
        int value, count, index;
    } cases[] = {{6, 3, 2}, {0, 1, 0}, {9, 0, -1}, {-1, 0, -1}, {7, 1, 4}};
    for (const Case& c : cases) {
        // 99 is no possible result, so a search without a match must itself store -1 to pass.
        int index = 99;
        EXPECT_EQ(m2n_find_role(list, 6, c.value, &index), c.count) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
    // The index pointer is optional when only the count is wanted.
    EXPECT_EQ(m2n_find_role(list, 6, 2, nullptr), 1);
}

void build(std::vector<int> in, std::vector<int> out)
{
    m2n_core core;
    m2n_tuning tuning;
    m2n_build_channel_map(48000.0f, (int)in.size(), in.data(), (int)out.size(), out.data(), &tuning, &core);
}

// EXPECT_EXIT runs each build in a child process, so the exit ends that child and the next case
// still runs.
TEST(M2nLayoutsDeathTest, ImpossibleMapsEndTheProcess)
{
    // Code 21 without code 17 at the output: the row after its first row continues it.
    EXPECT_EXIT(build({0, 2, 21}, {0, 2}), testing::ExitedWithCode(255), "");
    // A role appearing twice at the output: the room list misses one.
    EXPECT_EXIT(build({0, 2}, {0, 2, 6, 6}), testing::ExitedWithCode(255), "");
    // 33 internal inputs.
    std::vector<int> many(33, 3);
    // Codes 0 and 2 lead the row as in the other cases; the remaining 31 entries keep code 3.
    many[0] = 0;
    many[1] = 2;
    EXPECT_EXIT(build(many, {0, 2}), testing::ExitedWithCode(255), "");
}

}  // namespace
