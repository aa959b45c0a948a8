// The headphone simulation's filters from a synthetic measurement, and the WAV
// files: loading, refusals, and the auralization export against numpy's
// rendering and the standard library's WAV reader.
#include "roomwright/controller/MEZDelegate.h"

#include "roomwright/audio/AudioState.h"
#include "roomwright/audio/AuralizationSources.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const char* const kWavOracle = "tests/roomwright/controller/wav_oracle.py";
const char* const kWaveInfo = "tests/roomwright/controller/wave_info.py";
// 0.71 is about -3 dB. A loudspeaker straight ahead reaches both ears with this gain, one on the
// left reaches the left ear with gain 1 and the right ear not at all.
constexpr float kPanCentre = 0.71f; // the bypass pan law's centre gain

// Runs one command of the WAV oracle ("samples" or "render", with its arguments) and returns the
// numbers it prints.
std::vector<double> oracle(const std::string& args)
{
    return oracleNumbers(runPythonOracle(kWavOracle, args));
}

// The delegate works on global state: project, mixer, filters, loaded file and recording. SetUp()
// and TearDown() therefore reset what these tests touch, or one test would see the remains of
// another.
class WavFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modelCode = 4096;
        initProjectState(currentProject, 16000);
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
        currentProject.measurement.sfreq_Hz = 48000.0f;
        // The library's rate agrees with the project's 48 kHz, the rate a file must have to be
        // loaded.
        mezState.fs = 48000.0f;
        dir = juce::File::createTempFile("wavfiles");
        dir.createDirectory();
        std::memset(auralizationFilters, 0, sizeof auralizationFilters);
        // A measurement an earlier test made is no longer there.
        std::free(measurementRecording);
        // Set to null after the free, so that the free in TearDown() does nothing when the test
        // makes no measurement.
        measurementRecording = nullptr;
        measurementLoaded = 0;
    }

    void TearDown() override
    {
        // The samples are first withdrawn from the shared pointer and only then freed, so the
        // pointer never refers to freed memory. With no file loaded the old pointer is null, which
        // free() accepts.
        float* old = withdrawBuffer(wavBuffer, wavReading);
        std::free(old);
        playbackLength = 0;
        wavChannels = 0;
        std::free(measurementRecording);
        measurementRecording = nullptr;
        measurementLoaded = 0;
        dir.deleteRecursively();
    }

    juce::File writeWav(const juce::String& name, int rate, int channels, int frames)
    {
        const juce::File f = dir.getChildFile(name);
        // The oracle writes the file itself, so the loader is tested on a file that the program's
        // own writer had no part in. What the oracle prints is not used.
        runPythonOracle(kWavOracle, "write " + f.getFullPathName().toStdString() + " " + std::to_string(rate) + " "
                                     + std::to_string(channels) + " " + std::to_string(frames));
        return f;
    }

    // Headphone simulation of a file with bypassed head filters, no upmix.
    void headphoneExport(int type = 13)
    {
        // Gain 0 dB, balance 0, no mono and no tracking leave the signal unscaled, so the expected
        // values below follow from the filters alone. The default type 13 plays the loaded file;
        // other types are used to test refusals.
        NoiseSettings& n = currentProject.noise;
        n.mode = 1;
        n.type = type;
        n.bypass_hrtf = 1;
        n.tracking = n.rotation = 0;
        n.balance_dB = 0.0f;
        n.make_mono = 0;
        n.reference = 0;
        currentMixer.apply_corvastic = 0;
        currentMixer.gain_dB = 0.0f;
    }

    // The order of these members matters: the services, dialogs and task runner are constructed
    // before the delegate and destroyed after it, so they exist for as long as it does.
    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    juce::File dir;
};

// Writes beyond a size fail (as on a full disk) while it lives.
class FileSizeLimit
{
public:
    // The limit holds for the whole process and for every file it writes, so the object should
    // live no longer than the one save it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &kept);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error the code can handle, so this must come before the limit is
        // set.
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = kept;
        // Only the soft limit is lowered. The hard one stays, because an ordinary process may
        // raise its soft limit again up to the hard one, which the destructor relies on.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler, so no write can meet the low limit with
        // the default action in force.
        setrlimit(RLIMIT_FSIZE, &kept);
        std::signal(SIGXFSZ, previous);
    }

private:
    rlimit kept {};
    void (*previous)(int) = nullptr;
};

// Two loudspeakers, one position: speaker 0 left of the head, 1 ahead.
void twoSpeakerRoom(MEZDelegate& delegate)
{
    SyntheticRoom room;
    room.speakers = 2;
    room.positions = 1;
    // The two paths differ in delay and in gain, so that responses that got swapped would show in
    // the filters.
    room.path = [](int, int speaker) {
        SyntheticPath p;
        p.delay = speaker == 0 ? 120 : 200;
        p.gain = speaker == 0 ? 0.8f : 0.5f;
        return p;
    };
    synthetic::makeMeasurement(delegate, room);
    NoiseSettings& n = currentProject.noise;
    const int p = currentProject.noise.auralization_select;
    // Both ears use microphone 0 at the selected position, so differences between the ears come
    // from the panning alone.
    n.mic_L[p] = n.mic_R[p] = 0;
    n.spk_azi[0][p] = 30.0f;
    n.spk_azi[1][p] = 0.0f;
    // The left signal feeds loudspeakers 0 and 1, the right signal loudspeaker 1 only. The filters
    // for the right signal must therefore hold nothing of loudspeaker 0.
    currentMixer.spk_L = 0x3;
    currentMixer.spk_R = 0x2;
    currentMixer.spk_gain[0] = -6.0f;
    currentMixer.spk_gain[1] = 0.0f;
    currentMixer.apply_bm = 0;
    currentProject.display.spk_include = delegate.project.display.spk_include = 0x3;
}
} // namespace

TEST(AuralizationSources, ListsFollowTheSignalsAndBassManagement)
{
    MeasurementSettings m {};
    m.nchan_spk = 6;
    m.subs = 1ULL << 5;
    m.ch_cp[0] = (1ULL << 2) | (1ULL << 3); // 3 copies 2
    m.ch_cp_src[0] = 2;
    MixerState mixer {};
    mixer.spk_L = 0b101101; // 0 2 3 5
    mixer.spk_R = 0b001110; // 1 2 3
    struct Case
    {
        int apply_bm;
        std::vector<std::pair<int, int>> left, right; // (curve, speaker)
    };
    const Case cases[] = {
        // Loudspeaker 4 is not selected: 5's response is the fifth curve.
        {0, {{0, 0}, {2, 2}, {3, 3}, {4, 5}}, {{1, 1}, {2, 2}, {3, 3}}},
        // Subwoofer and copy member out of the curve list; the group's source left only.
        {1, {{0, 0}, {2, 2}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        mixer.apply_bm = c.apply_bm;
        // The mask leaves loudspeakers 0, 1, 2, 3 and 5. A curve's number counts the selected ones
        // only, so 5 becomes curve 4, while the speaker number stays what it was.
        const AuralizationLists l = auralizationLists(m, mixer, 0x3F & ~(1ULL << 4));
        std::vector<std::pair<int, int>> left, right;
        // Only the first leftCount and rightCount entries are read, as the counts say how much of
        // each list is filled.
        for (int i = 0; i < l.leftCount; ++i)
            left.emplace_back(l.left[i].curve, l.left[i].speaker);
        for (int i = 0; i < l.rightCount; ++i)
            right.emplace_back(l.right[i].curve, l.right[i].speaker);
        EXPECT_EQ(left, c.left) << c.apply_bm;
        EXPECT_EQ(right, c.right) << c.apply_bm;
    }
}

TEST(AuralizationSources, FlagsOfEachPass)
{
    struct Case
    {
        int micR, bypass, brir, brirNrm, hrtfEq, hpEq;
        AuralizationPass pass;
        int flags;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, 0, PassBothEars, 0x00},
        {0, 1, 1, 1, 0, 1, PassBothEars, 0x01 | 0x20 | 0x80},
        {1, 0, 0, 0, 1, 1, PassLeftEar, 0x02 | 0x10},
        {1, 0, 0, 0, 1, 1, PassRightEar, 0x02 | 0x08 | 0x80},
        {1, 1, 0, 0, 1, 0, PassLeftEar, 0x01 | 0x02 | 0x04 | 0x10},
        {1, 0, 1, 1, 0, 0, PassRightEar, 0x02 | 0x04 | 0x08 | 0x20 | 0x100},
        {1, 0, 1, 0, 1, 0, PassLeftEar, 0x02 | 0x04 | 0x10},
    };
    for (const Case& c : cases) {
        // The settings start from zero and only position 3 is filled in, so a flag taken from
        // another position would come out wrong.
        NoiseSettings n {};
        n.mic_L[3] = 0;
        // The left ear uses microphone 0, so micR = 1 means separate microphones and one pass per
        // ear. Those rows carry 0x02, with 0x10 for the left pass and 0x08 for the right. Of the
        // rows with hpEq set, the both-ears and right-ear ones have 0x80 and the left-ear one does
        // not.
        n.mic_R[3] = c.micR;
        n.bypass_hrtf = c.bypass;
        n.brir[3] = c.brir;
        n.brir_nrm = c.brirNrm;
        n.hrtf_eq = c.hrtfEq;
        n.hp_eq = c.hpEq;
        // The pointer difference is the row of the table, printed when a case fails.
        EXPECT_EQ(auralizationFilterFlags(n, 3, c.pass), c.flags) << &c - cases;
    }
}

TEST_F(WavFilesTest, BypassedFiltersAreTheGainedResponsesByThePanLaw)
{
    twoSpeakerRoom(delegate);
    headphoneExport();
    const float* curves[MEZDelegate::kMaxTimeDomainCurves] {};
    const char* names[MEZDelegate::kMaxTimeDomainCurves] {};
    int count = 0, points = 0;
    float range = 0.0f;
    delegate.getTimeDomainCurves(curves, count, points, names, 2, range);
    ASSERT_EQ(count, 2);
    ASSERT_GT(points, 100);
    // Copied, because the calls below make the delegate compute again and the truth must not
    // change with it.
    const std::vector<float> c0(curves[0], curves[0] + points), c1(curves[1], curves[1] + points);
    // -6 dB as a factor, about 0.501; loudspeaker 1 has 0 dB and needs none.
    const float g0 = std::pow(10.0f, -6.0f / 20.0f);

    // Speaker 0 (left of the head) reaches the left ear only, 1 (ahead) both.
    auto expectSet = [&](int set, float scale) {
        // The four filters of a set lie one after another, each kAuralizationFilterLength long, so
        // set 1 starts at filter 4. The first holds left signal to left ear: loudspeaker 0 with
        // its gain plus loudspeaker 1 at the centre gain. The other three contain loudspeaker 1
        // alone.
        const float* f = auralizationFilters[4 * set];
        for (int i = 0; i < points; i += 7) {
            EXPECT_NEAR(f[i], scale * (g0 * c0[i] + kPanCentre * c1[i]), 1e-6f) << i;
            EXPECT_NEAR(f[kAuralizationFilterLength + i], scale * kPanCentre * c1[i], 1e-6f) << i; // LR
            EXPECT_NEAR(f[2 * kAuralizationFilterLength + i], scale * kPanCentre * c1[i], 1e-6f) << i; // RL
            EXPECT_NEAR(f[3 * kAuralizationFilterLength + i], scale * kPanCentre * c1[i], 1e-6f) << i; // RR
        }
    };
    // The two sets are computed separately first and must come out equal here. The full update
    // then adds them, which gives the factor of 2 below and leaves filters 4 to 7 at zero.
    delegate.computeAuralizationFilter(1);
    delegate.computeAuralizationFilter(2);
    expectSet(0, 1.0f);
    expectSet(1, 1.0f);
    // Without tracking set 2 folds into set 1.
    delegate.updateAuralizationFilters();
    expectSet(0, 2.0f);
    for (int k = 4; k < 8; ++k)
        for (int i = 0; i < points; i += 97)
            ASSERT_EQ(auralizationFilters[k][i], 0.0f);
    // The update must hand back its claim on the filters when it is done.
    EXPECT_EQ(filterBusy.load(), FilterFree);
}

TEST_F(WavFilesTest, WithoutAMeasurementFiltersStayZeroAndNothingExits)
{
    headphoneExport();
    // A value left over on purpose: the update must clear it, not just return early because there
    // is no measurement.
    auralizationFilters[0][5] = 1.0f;
    delegate.updateAuralizationFilters();
    EXPECT_EQ(auralizationFilters[0][5], 0.0f);
    // The auralization renderer needs responses: it stays unbuilt.
    currentProject.noise.mode = 2;
    currentProject.noise.save_binaural = 1;
    delegate.initAuralizationRenderer();
    EXPECT_FALSE(binauralRendererReady.load());
}

TEST_F(WavFilesTest, LoadRefusesAnotherRateAndALyingHeader)
{
    const juce::File good = writeWav("good.wav", 48000, 2, 1000);
    // A good file is loaded before each refused one, so the checks also show that a failed load
    // drops the earlier file instead of keeping it.
    ASSERT_TRUE(delegate.wavLoad(good));
    EXPECT_TRUE(delegate.isWavLoaded());

    dialogs.expectAlert("Error while loading the file:", 1);
    EXPECT_FALSE(delegate.wavLoad(writeWav("cd.wav", 44100, 2, 1000)));
    EXPECT_EQ(dialogs.last().message, "file needs have 48000 Hz sampling frequency\n");
    EXPECT_FALSE(delegate.isWavLoaded());

    // A data chunk claiming more than the file holds.
    const juce::File liar = dir.getChildFile("liar.wav");
    ASSERT_TRUE(good.copyFileTo(liar));
    juce::MemoryBlock bytes;
    liar.loadFileAsData(bytes);
    auto* b = static_cast<uint8_t*>(bytes.getData());
    // The search starts behind the 12 bytes of the RIFF header and stops where a chunk's name and
    // size would no longer fit.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp(b + i, "data", 4) == 0) {
            // Raises the low two bytes of the little-endian size. At two bytes a sample, 1000
            // stereo frames are 4000 bytes (0x0FA0), and the chunk then claims 65535.
            b[i + 4] = b[i + 5] = 0xFF;
            break;
        }
    liar.replaceWithData(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(delegate.wavLoad(good));
    dialogs.expectAlert("Error while loading the file.", 1);
    EXPECT_FALSE(delegate.wavLoad(liar));
    EXPECT_FALSE(delegate.isWavLoaded());
    EXPECT_EQ(wavBuffer.load(), nullptr);
}

TEST_F(WavFilesTest, LoadedSamplesAreTheFilesAndTheLoopTheWholeFile)
{
    const juce::File f = writeWav("mono.wav", 48000, 1, 300);
    dialogs.expectFile("Please select audio input file...", f);
    ASSERT_TRUE(delegate.chooseAudioInputFile());
    EXPECT_EQ(tasks.runs().back().title, "Reading Wav File...");
    const std::vector<double> truth = oracle("samples " + f.getFullPathName().toStdString());
    // The oracle prints three leading numbers and then the samples, so sample i is at index 3 + i.
    ASSERT_EQ(truth.size(), 3u + 300u);
    EXPECT_EQ(wavChannels.load(), 1);
    EXPECT_EQ(playbackLength.load(), 300);
    EXPECT_EQ(loopStart.load(), 0);
    // The loop's end is one past the last frame, so it equals the length of 300.
    EXPECT_EQ(loopEnd.load(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(wavBuffer.load()[i], truth[3 + (size_t)i], 1.0 / 32768.0) << i;
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastAudioFileDirectory(), dir);
}

TEST_F(WavFilesTest, ExportWritesWholeBlocksBeforeTheLoopEnd)
{
    headphoneExport();
    struct Case
    {
        int frames;
        int blocks;
        bool busy;
    };
    // floor((L - 1) / 2048) blocks; a loop under three seconds shows busy.
    const Case cases[] = {{2 * 2048, 1, true}, {96000, 46, true}, {4 * 48000, 93, false}};
    // Worked out: 4095 / 2048 gives 1, 95999 / 2048 gives 46 and 191999 / 2048 gives 93. A length
    // that is an exact multiple of 2048 thus loses its last block. At 48 kHz the loops last 0.09,
    // 2 and 4 seconds, so just the last one reports real progress.
    for (const Case& c : cases) {
        ASSERT_TRUE(delegate.wavLoad(writeWav("in.wav", 48000, 2, c.frames)));
        ASSERT_TRUE(delegate.canSaveAuralization());
        const juce::File out = dir.getChildFile("out" + juce::String(c.frames) + ".wav");
        dialogs.expectFile("Save Auralization data...", out);
        delegate.wavSave();
        EXPECT_EQ(tasks.runs().back().title, "Writing Wav File...");
        const std::vector<double> info = oracleNumbers(runPythonOracle(kWaveInfo, out.getFullPathName().toStdString()));
        EXPECT_EQ(info, std::vector<double>({2, 2, 48000, (double)(c.blocks * 2048)})) << c.frames;
        const std::vector<double> progress = tasks.progress();
        ASSERT_FALSE(progress.empty());
        // -1 is JUCE's value for a progress bar without a known end. For a short loop it must be
        // the only value reported.
        if (c.busy)
            EXPECT_EQ(progress, std::vector<double>({-1.0}));
        else
            EXPECT_GT(progress.back(), 0.9);
        EXPECT_EQ(playbackPosition.load(), 0);
    }
    // The export builds its convolvers and renderer for itself and must leave neither behind.
    EXPECT_FALSE(auralizationConvolversReady);
    EXPECT_EQ(m2nRenderer.load(), nullptr);
}

// A name that does not end in ".wav" gets it appended, whatever dot it has:
// nothing of the name is replaced, so no other file is written over unasked.
TEST_F(WavFilesTest, ExportAppendsTheExtensionAndRefusesSoundcardTypes)
{
    headphoneExport();
    ASSERT_TRUE(delegate.wavLoad(writeWav("in.wav", 48000, 2, 3000)));
    // A neighbour that would be overwritten if ".aif" were replaced by ".wav" instead of the
    // extension being appended.
    ASSERT_TRUE(dir.getChildFile("take.wav").replaceWithText("another take"));
    dialogs.expectFile("Save Auralization data...", dir.getChildFile("take.aif"));
    delegate.wavSave();
    EXPECT_TRUE(dir.getChildFile("take.aif.wav").existsAsFile());
    EXPECT_EQ(dir.getChildFile("take.wav").loadFileAsString(), "another take");
    EXPECT_FALSE(dir.getChildFile("take.aif").exists());
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastAuralizationFileDirectory(), dir);

    // A sound-card type would never reach the loop's end; a stopped-file type neither.
    for (int type : {17, 20, 21, 0}) {
        currentProject.noise.type = type;
        EXPECT_FALSE(delegate.canSaveAuralization()) << type;
        delegate.wavSave();
    }
    // Just the first save asked for a file; the four refused ones returned before opening the
    // chooser.
    EXPECT_EQ(dialogs.requests().size(), 1u);
}

TEST_F(WavFilesTest, AFailedSaveSaysSoAndKeepsTheFileThere)
{
    headphoneExport();
    // 3 * 2048 + 1 frames give (6145 - 1) / 2048 = 3 blocks, so there is more to write after the
    // limit has been hit.
    ASSERT_TRUE(delegate.wavLoad(writeWav("in.wav", 48000, 2, 3 * 2048 + 1)));
    const juce::File kept = dir.getChildFile("kept.wav");
    kept.replaceWithText("a good file");
    dialogs.expectFile("Save Auralization data...", kept);
    dialogs.expectAlert("Error while saving the file.", 1);
    {
        // The disk fills up after the first block.
        FileSizeLimit limit(12000);
        // A stereo block of 16-bit samples takes 2048 * 4 = 8192 bytes. The first fits under the
        // limit of 12000, the second does not, so the save fails halfway. The limit ends with this
        // scope, before the checks.
        delegate.wavSave();
    }
    EXPECT_EQ(kept.loadFileAsString(), "a good file");
    // No partly written file may be left in the directory either.
    EXPECT_EQ(dir.findChildFiles(juce::File::findFiles, false).size(), 2); // in.wav, kept.wav
    EXPECT_FALSE(auralizationConvolversReady);
}

TEST_F(WavFilesTest, ExportIsNumpysRenderingThroughTheSameFilters)
{
    twoSpeakerRoom(delegate);
    headphoneExport();
    const juce::File in = writeWav("in.wav", 48000, 2, 4 * 2048);
    ASSERT_TRUE(delegate.wavLoad(in));
    const juce::File out = dir.getChildFile("rendered.wav");
    dialogs.expectFile("Save Auralization data...", out);
    delegate.wavSave();

    // The convolvers hold the library's response length of each filter.
    const int length = std::min((int)mezState.ir_len, kAuralizationFilterLength);
    ASSERT_GT(length, 0);
    std::vector<float> filters((size_t)4 * (size_t)length);
    // The live filters are stored at their full length, the oracle expects them packed: filter k
    // starts at k * length in the file. They are read after the export, so they are the ones it
    // used.
    for (int k = 0; k < 4; ++k)
        std::memcpy(&filters[(size_t)k * (size_t)length], liveFilters[k], sizeof(float) * (size_t)length);
    const juce::File f = dir.getChildFile("filters.f32");
    f.replaceWithData(filters.data(), filters.size() * sizeof(float));
    // The last argument is the number of blocks to render: 4 * 2048 frames give (8192 - 1) / 2048
    // = 3.
    const std::vector<double> want = oracle("render " + in.getFullPathName().toStdString() + " "
                                            + f.getFullPathName().toStdString() + " " + std::to_string(length) + " 3");
    const std::vector<double> got = oracle("samples " + out.getFullPathName().toStdString());
    ASSERT_EQ(got.size(), 3u + want.size());
    double peak = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        // The reference is limited to full scale as a WAV file is, and the tolerance is two steps
        // of 16 bits.
        ASSERT_NEAR(got[3 + i], std::clamp(want[i], -1.0, 1.0), 2.0 / 32768.0) << i;
        peak = std::max(peak, std::fabs(want[i]));
    }
    // Guards against a comparison of silence with silence.
    EXPECT_GT(peak, 0.01);
}

TEST_F(WavFilesTest, CopyGroupsAndLoudspeakerKinds)
{
    MeasurementSettings& m = currentProject.measurement;
    m.nchan_spk = 7;
    m.subs = 1ULL << 6;
    std::memset(m.ch_cp, 0, sizeof m.ch_cp);
    m.ch_cp[1] = (1ULL << 2) | (1ULL << 4); // 4 copies 2
    m.ch_cp_src[1] = 2;
    for (int j = 0; j < 7; ++j)
        currentMixer.spk_size[j] = j == 1 || j == 5 ? 1 : 0;
    const int source[7] = {0, 1, 2, 3, 2, 5, 6};
    // Role 2 is the source of a copy group, 1 a member that copies it and 0 a loudspeaker in no
    // group. Outside a group a loudspeaker is its own source.
    const int role[7] = {0, 0, 2, 0, 1, 0, 0};
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(delegate.channelCopySource(j), source[j]) << j;
        EXPECT_EQ(delegate.channelCopyRole(j), role[j]) << j;
    }
    int large = 0, small = 0, subwoofers = 0, frontLarge = 0;
    delegate.countLoudspeakerKinds(large, small, subwoofers, frontLarge);
    // Large: 0 2 3; small: 1 5; the copy 4 left out; 6 the subwoofer.
    EXPECT_EQ(std::vector<int>({large, small, subwoofers, frontLarge}), std::vector<int>({3, 2, 1, 1}));
}

TEST_F(WavFilesTest, OrientationWithoutATrackerAndMetersWithoutARenderer)
{
    delegate.setHeadOrientation(20.0f, -5.0f, 2.0f);
    EXPECT_EQ(delegate.headYaw.load(), 20.0f);
    EXPECT_EQ(delegate.headPitch.load(), -5.0f);
    EXPECT_EQ(delegate.headRoll.load(), 2.0f);
    // Filled with ones, so that zeros in the result prove the call wrote them.
    MEZDelegate::HeadTrackerOrientation o {1, 1, 1, 1};
    delegate.getHeadTrackerOrientation(o);
    EXPECT_EQ(std::vector<float>({o.yaw, o.pitch, o.roll, o.rate}), std::vector<float>({0, 0, 0, 0}));
    MEZDelegate::AuralizationMeters meters {};
    // The reverse of the check above: without a renderer the meters must stay as the caller left
    // them, so the 7 survives.
    meters.values[0] = 7.0f;
    delegate.getAuralizationMeters(meters);
    EXPECT_EQ(meters.values[0], 7.0f);
}
