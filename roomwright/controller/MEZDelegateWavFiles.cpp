// WAV files of the test-signal stream and of the file playback, read into
// memory in a task, and the auralization export: the loaded file rendered
// through the test-signal callback, block by block, into a new WAV file.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_signals.h"
#include "common/playrec.h"
#include "common/wav_io.h"
#include "device/zeq_debug.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/FatalExit.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/audio/NoiseStreamWatch.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "ui/BackgroundTask.h"
#include "ui/Dialogs.h"
#include "ui/SaveFileExtension.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// 20 * 60 * 48000 frames; at 96 kHz this is 10 minutes. The cap also keeps frame counts within
// int32_t, which the casts in wavLoad and wavRoadLoad rely on.
constexpr int64_t kMaxFileFrames = 57600000; // 20 minutes at 48 kHz
constexpr int kReadPiece = 65536;            // frames per read, for the progress
// Both ends are inclusive, so types 13, 14, 15 and 16 count as file types.
constexpr int kFirstFileType = 13, kLastFileType = 16;
constexpr int kHeadphoneBlock = 2048, kLoudspeakerBlock = 512;
// A loop region shorter than this shows no measured progress while it is exported.
constexpr float kBusyBelow_s = 3.0f;

void alertOk(const juce::String& title, const juce::String& message)
{
    Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, title, message, {{"OK", 1, {}}}});
}

void loadFailed()
{
    alertOk("Error while loading the file.", "");
}

// A file opened for loading, its frames (capped) and a zeroed buffer for
// them; nothing when it cannot be loaded (the user was told).
struct LoadingFile
{
    // After a successful open the caller owns both the file and samples; finishLoading closes the
    // one and, on failure, frees the other.
    wav_file* file = nullptr;
    wav_info info {};
    int64_t frames = 0;
    float* samples = nullptr;
};

bool openForLoading(const juce::File& path, LoadingFile& out)
{
    out.file = wav_open(path.getFullPathName().toRawUTF8(), WAV_READ, &out.info);
    if (out.file == nullptr) {
        loadFailed();
        return false;
    }
    const float fs = currentProject.measurement.sfreq_Hz;
    // The rate must match exactly, as nothing here resamples.
    if (out.info.sample_rate != fs) {
        alertOk("Error while loading the file:",
                juce::String::formatted("file needs have %.0f Hz sampling frequency\n", (double)fs));
        wav_close(out.file);
        out.file = nullptr;
        return false;
    }
    out.frames = std::min<int64_t>(out.info.frames, kMaxFileFrames);
    const size_t count = (size_t)out.info.channels * (size_t)out.frames;
    // An empty file gives a count of 0 and is reported as a load failure, like a failed
    // allocation. The memory comes from calloc, so it has to be released with std::free.
    out.samples = count > 0 ? static_cast<float*>(std::calloc(count, sizeof(float))) : nullptr;
    if (out.samples == nullptr) {
        wav_close(out.file);
        out.file = nullptr;
        loadFailed();
        return false;
    }
    return true;
}

// Task side: every frame of the file into its buffer; false on a short read.
bool readAllFrames(LoadingFile& f, TaskContext& context)
{
    context.setProgress(-1.0);
    int64_t done = 0;
    while (done < f.frames) {
        // The last piece is shorter: 150000 frames are read as 65536, 65536 and 18928. Any other
        // count returned means the file ended early or failed.
        const int piece = (int)std::min<int64_t>(kReadPiece, f.frames - done);
        // Samples are interleaved, so the frame offset is multiplied by the channel count.
        const int got = wav_read_frames(f.file, f.samples + (size_t)done * (size_t)f.info.channels, piece);
        if (got != piece)
            return false;
        done += got;
    }
    return true;
}

// Closes the file; without a whole read frees the buffer and tells the user.
bool finishLoading(LoadingFile& f, bool read)
{
    wav_close(f.file);
    f.file = nullptr;
    if (read)
        return true;
    std::free(f.samples);
    f.samples = nullptr;
    loadFailed();
    return false;
}

// Reads the file in the task's thread.
struct ReadTask : BackgroundTask
{
    explicit ReadTask(LoadingFile& file) : f(file) {}
    void run(TaskContext& context) override { read = readAllFrames(f, context); }
    LoadingFile& f;
    // Starts false, so a task that never ran counts as a failed read.
    bool read = false;
};

bool isFileType(int type)
{
    return type >= kFirstFileType && type <= kLastFileType;
}

MEZPreferences& preferences()
{
    return RoomwrightApplication::getPreferences();
}
} // namespace

bool MEZDelegate::wavLoad(const juce::File& file)
{
    // The old file goes before the new one is opened, so a failed load leaves nothing loaded. Its
    // memory is freed only after withdrawBuffer has taken it out of wavBuffer and the lengths are
    // cleared.
    if (playbackLength.load() > 0 || wavBuffer.load() != nullptr) {
        float* old = withdrawBuffer(wavBuffer, wavReading);
        wavChannels = 0;
        playbackLength = 0;
        playbackPosition = 0;
        loopStart = 0;
        loopEnd = 0;
        std::free(old);
    }
    LoadingFile f;
    if (!openForLoading(file, f))
        return false;

    struct MyTask : ReadTask
    {
        using ReadTask::ReadTask;
    } task(f);
    TaskRunner::get().run({"Reading Wav File...", true, false}, task);
    if (!finishLoading(f, task.read))
        return false;

    // Channels, length and loop are set first and the pointer is stored last, so a reader that
    // finds the new buffer also finds its matching values. loopEnd is exclusive: it is one past
    // the last frame.
    wavChannels = f.info.channels;
    playbackLength = (int32_t)f.frames;
    playbackPosition = 0;
    loopStart = 0;
    loopEnd = (int32_t)f.frames;
    wavBuffer.store(f.samples);
    return true;
}

// Returns the channel count of the loaded file, or 0 on failure, in which case the previous road
// file is gone as well.
int MEZDelegate::wavRoadLoad(const juce::File& file)
{
    {
        float* old = withdrawBuffer(roadBuffer, roadReading);
        roadLength = 0;
        roadChannels = 0;
        roadPosition = 0;
        std::free(old);
    }
    LoadingFile f;
    if (!openForLoading(file, f))
        return 0;

    struct MyTask : ReadTask
    {
        using ReadTask::ReadTask;
    } task(f);
    TaskRunner::get().run({"Reading Wav File...", true, false}, task);
    if (!finishLoading(f, task.read))
        return 0;

    // Only the whole file is published.
    roadChannels = f.info.channels;
    roadLength = (int32_t)f.frames;
    roadBuffer.store(f.samples);
    return f.info.channels;
}

bool MEZDelegate::chooseAudioInputFile()
{
    FileRequest request;
    request.title = "Please select audio input file...";
    request.start = preferences().getLastAudioFileDirectory();
    request.pattern = "*.wav";
    request.kind = FileRequest::Kind::open;
    const juce::File chosen = Dialogs::get().chooseFile(request);
    if (chosen == juce::File())
        return false;
    // The directory is remembered even if the file then fails to load.
    preferences().setLastAudioFileDirectory(chosen.getParentDirectory());
    return wavLoad(chosen);
}

bool MEZDelegate::canSaveAuralization() const
{
    const NoiseSettings& noise = currentProject.noise;
    // Only the file types advance through the file: any other type would
    // never reach the loop's end.
    return !noiseRunning && isWavLoaded() && (noise.mode == 1 || noise.mode == 2) && isFileType(noise.type);
}

// Renders offline by calling the stream callback from a task instead of from the sound card. It
// sets up the headphone path or resets the loudspeaker calibration, borrows noiseContext for the
// export's channel layout, and puts that layout back afterwards.
void MEZDelegate::wavSave()
{
    if (!canSaveAuralization())
        return;
    const NoiseSettings& noise = currentProject.noise;
    const bool headphones = noise.mode == 1;
    updateCalibrationParams(false);
    if (headphones) {
        if (!createAuralizationConvolvers(currentProject.measurement.sfreq_Hz))
            return;
        // The tracked path (a kept serial tracker, or "Rotation") needs its renderer.
        createTrackerRenderer(currentProject.measurement.sfreq_Hz);
        updateAuralizationFilters();
        std::memcpy(liveFilters, auralizationFilters, sizeof liveFilters);
    }
    resetNoiseStream();

    FileRequest request;
    request.title = "Save Auralization data...";
    request.start = preferences().getLastAuralizationFileDirectory();
    request.pattern = "*.wav";
    request.kind = FileRequest::Kind::save;
    request.warnAboutOverwriting = true;
    const juce::File chosen = Dialogs::get().chooseFile(request);
    // From here on each early return must release the headphone path created above.
    if (chosen == juce::File()) {
        releaseHeadphonePath();
        return;
    }
    preferences().setLastAuralizationFileDirectory(chosen.getParentDirectory());
    const juce::File target = withSaveExtension(chosen, ".wav");
    if (target == juce::File()) {
        releaseHeadphonePath();
        return;
    }

    // Loudspeaker mode also gives two channels when save_binaural is set; otherwise there is one
    // per loudspeaker. Five loudspeakers thus render 5 channels in blocks of 512 frames, and a
    // stereo export 2 channels in blocks of 2048.
    const bool stereo = headphones || noise.save_binaural;
    const int channels = stereo ? 2 : std::clamp((int)currentProject.measurement.nchan_spk, 1, kMaxSpeakers);
    const int block = stereo ? kHeadphoneBlock : kLoudspeakerBlock;
    wav_info info {};
    info.channels = channels;
    info.sample_rate = mezState.fs;
    info.sample_type = WAV_S16;
    wav_file* out = wav_open(target.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    if (out == nullptr) {
        releaseHeadphonePath();
        alertOk("Error while saving the file.", target.getFullPathName());
        return;
    }
    // The loudspeaker calibration is reset so the export does not begin with state left from
    // earlier audio.
    if (!headphones) {
        const int err = mez_audiocalibrate_reset(&mezState);
        if (err != 0) {
            std::fprintf(stderr, "%s: Error in mez_audiocalibrate_frame (err = %d)!\n", "", err);
            fatalExit(err);
        }
    }
    initUpmixRenderer();
    publishNoiseStreamParams();

    // The export renders at full level, on a context of its own channel count.
    const int keptChannels = noiseContext.output_channels, keptOffset = noiseContext.first_output_channel;
    // The rendered buffer holds exactly channels * block samples with no leading channels, so the
    // context must say the same while the callback fills it.
    noiseContext.output_channels = channels;
    noiseContext.first_output_channel = 0;
    noiseFade.step.store(0.0f);
    noiseFade.gain.store(1.0f);
    int staleCode = 0;
    takeNoiseStreamFault(staleCode); // none left from a stream before

    struct MyTask : BackgroundTask
    {
        MyTask(wav_file* f, int c, int b) : file(f), channels(c), block(b), rendered((size_t)c * (size_t)b) {}
        void run(TaskContext& context) override
        {
            const int32_t first = loopStart.load(), end = loopEnd.load();
            // At least 1, so an empty or reversed loop cannot make the progress divide by zero.
            const int32_t region = std::max(1, end - first);
            // At 48000 Hz the limit is 144000 frames.
            const bool busy = (float)region < kBusyBelow_s * mezState.fs;
            if (busy)
                context.setProgress(-1.0);
            const int32_t kept = playbackPosition.load();
            playbackPosition = first;
            // The callback's input is two silent channels, whatever the number of output channels.
            const std::vector<float> silence((size_t)2 * (size_t)block, 0.0f);
            // The callback itself advances playbackPosition. Only whole blocks that end before the
            // loop's end are rendered: for a loop of 0 to 10000 and blocks of 2048, they start at
            // 0, 2048, 4096 and 6144, so no block crosses the end.
            while (playbackPosition.load() + block < end) {
                zeq_debug_printf("wav_ptr = %d\n", (int)playbackPosition.load());
                // No stream runs beside this call, because canSaveAuralization refuses while noise
                // is running.
                noiseStreamCallback(silence.data(), rendered.data(), (unsigned long)block, nullptr, 0, &noiseContext);
                // The fault is taken before writing, so a block the callback failed on does not
                // reach the file.
                fault = takeNoiseStreamFault(faultCode);
                if (fault != NoFault || wav_write_frames(file, rendered.data(), block) < block) {
                    failed = true;
                    return;
                }
                if (!busy)
                    context.setProgress((double)(playbackPosition.load() - first) / (double)region);
            }
            playbackPosition = kept;
        }
        wav_file* file;
        int channels, block;
        std::vector<float> rendered;
        bool failed = false;
        int fault = NoFault, faultCode = 0; // what stopped the rendering, if the callback did
    } task(out, channels, block);
    TaskRunner::get().run({"Writing Wav File...", true, false}, task);

    // Restored before any message box, so a later stream finds its own channel layout.
    noiseContext.output_channels = keptChannels;
    noiseContext.first_output_channel = keptOffset;
    // The file replaces the target only when every write succeeded.
    const bool written = wav_close(out) == 0 && !task.failed;
    // By now wav_close has run even for a failed task, as it is the first operand of the test
    // above.
    if (headphones)
        releaseHeadphonePath();
    releaseRenderers();
    // At most one box is shown, and a callback fault comes first because it names the cause, where
    // a failed write gives just the path.
    if (task.fault != NoFault)
        alertOk("Error while saving the file.", NoiseStreamWatch::describe(task.fault, task.faultCode));
    else if (!written)
        alertOk("Error while saving the file.", target.getFullPathName());
}
