// The system libraries' own complaints: dropped inside a quiet stretch on its
// thread, shown outside it, on other threads and when ZEQ_DEBUG asks for them.
// The complaints are real ones, made by asking ALSA for a device it does not
// know and JACK for a server that does not run.
#include "common/backend_quiet.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// What ALSA prints when asked to open a device it does not know.
std::string alsaComplaint()
{
    testing::internal::CaptureStderr();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "zeq-no-such-device", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
        snd_pcm_close(pcm);
    return testing::internal::GetCapturedStderr();
}

// What JACK prints when asked for a server that does not run.
std::string jackComplaint()
{
    testing::internal::CaptureStderr();
    jack_status_t status;
    jack_client_t* client = jack_client_open("zeq-quiet-test", jack_options_t(JackNoStartServer | JackServerName),
                                             &status, "zeq-no-such-server");
    if (client != nullptr)
        jack_client_close(client);
    return testing::internal::GetCapturedStderr();
}

struct DebugSwitch
{
    explicit DebugSwitch(const char* value) { setenv("ZEQ_DEBUG", value, 1); }
    ~DebugSwitch() { unsetenv("ZEQ_DEBUG"); }
};

} // namespace

TEST(BackendQuiet, StretchesDropTheLibrariesComplaintsOnTheirThread)
{
    unsetenv("ZEQ_DEBUG");
    {
        BackendQuietScope quiet;
        EXPECT_EQ(backend_quiet_active(), 1);
        EXPECT_EQ(alsaComplaint(), "");
        EXPECT_EQ(jackComplaint(), "");
        {
            BackendQuietScope nested;
            EXPECT_EQ(alsaComplaint(), "");
        }
        EXPECT_EQ(alsaComplaint(), "") << "the outer stretch still holds";

        // Another thread is not in this stretch.
        std::string elsewhere;
        std::thread([&] { elsewhere = alsaComplaint(); }).join();
        EXPECT_NE(elsewhere.find("ALSA lib"), std::string::npos) << elsewhere;
        EXPECT_NE(elsewhere.find("zeq-no-such-device"), std::string::npos) << elsewhere;
    }
    EXPECT_EQ(backend_quiet_active(), 0);

    // Outside any stretch they pass, as the libraries print them.
    const std::string alsa = alsaComplaint();
    EXPECT_EQ(alsa.rfind("ALSA lib ", 0), 0u) << alsa;
    EXPECT_NE(alsa.find("Unknown PCM zeq-no-such-device"), std::string::npos) << alsa;
    EXPECT_FALSE(jackComplaint().empty());
}

TEST(BackendQuiet, DiagnosticsAskedForShowThemInsideStretches)
{
    const DebugSwitch debug("1");
    BackendQuietScope quiet;
    EXPECT_NE(alsaComplaint().find("Unknown PCM zeq-no-such-device"), std::string::npos);
    EXPECT_FALSE(jackComplaint().empty());
}

TEST(BackendQuiet, SequencerProbeIsQuiet)
{
    unsetenv("ZEQ_DEBUG");
    testing::internal::CaptureStderr();
    const int available = backend_midi_sequencer_available();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Whatever the machine has, the answer agrees with the device file ALSA opens.
    EXPECT_EQ(available != 0, access("/dev/snd/seq", R_OK | W_OK) == 0);
}
