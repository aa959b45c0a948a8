// The engine's start where JACK refuses PortAudio's client, as its client
// library does on a loaded machine: it gives each thread it starts for a
// client one second to run, and fails the client's activation otherwise. A
// program of its own, whose jack_activate refuses as many activations as the
// test asks before it lets libjack's own run.
#include "common/playrec.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <string>

namespace
{
int refusalsLeft = 0;
int refused = 0;

// Whether PortAudio lists the JACK server's devices.
bool jackListed()
{
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    return jack >= 0 && Pa_GetHostApiInfo(jack) != nullptr && Pa_GetHostApiInfo(jack)->deviceCount > 0;
}
} // namespace

extern "C" int jack_activate(jack_client_t* client)
{
    static const auto real = reinterpret_cast<int (*)(jack_client_t*)>(dlsym(RTLD_NEXT, "jack_activate"));
    if (refusalsLeft > 0) {
        --refusalsLeft;
        ++refused;
        return -1; // what libjack gives when the client's thread did not start in time
    }
    return real != nullptr ? real(client) : -1;
}

TEST(PlayrecRefusedStart, AStartRefusedOnceIsMadeAgainAndSaysSo)
{
    struct Row
    {
        int refusals;
        int status;      // what playrec_init gives
        bool sayOnceMore; // standard error says the start is made once more
    } rows[] = {
        {0, 0, false},
        {1, 0, true},
        {2, paUnanticipatedHostError, true}, // refused again: the error stands
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("refusals " + std::to_string(row.refusals));
        refusalsLeft = row.refusals;
        refused = 0;
        playrec_context ctx {};
        ctx.input_device = 7; // untouched by a start that fails
        testing::internal::CaptureStderr();
        const int status = playrec_init(&ctx);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(refused, row.refusals);
        EXPECT_EQ(said.find("trying once more") != std::string::npos, row.sayOnceMore) << said;
        if (status == 0) {
            EXPECT_EQ(playrec_initialized, 1);
            EXPECT_EQ(ctx.input_device, -1);
            EXPECT_TRUE(jackListed()) << "the JACK server's devices are not listed";
            EXPECT_EQ(playrec_close(&ctx), 0);
        } else {
            EXPECT_EQ(playrec_initialized, 0);
            EXPECT_EQ(ctx.input_device, 7);
            EXPECT_NE(said.find("Unanticipated host error"), std::string::npos) << said;
        }
    }
}
