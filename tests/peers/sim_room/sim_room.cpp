/*
 * Simulates loudspeakers and microphones in a room as a JACK client. Each period the process
 * callback reads the speaker ports, runs each feed through an optional device stage into that
 * speaker's ring of past samples, builds each microphone's signal by reading the rings at the path
 * delays, filtering and summing, and then writes the microphone ports. The callback reads paths
 * without a lock, so they can be set only while the room is stopped; stages are published through
 * atomic pointers and may change while it runs.
 */
#include "sim_room.h"
#include "jack_port_io.h"

#include <jack/jack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace zeqtest {

namespace {
jack_client_t* J(void* p) { return static_cast<jack_client_t*>(p); }

// Feed history per loudspeaker: the longest delay plus the largest JACK period.
constexpr size_t kRingFrames = 131072;
// A power of two lets a mask replace the modulo, and keeps the index right even when subtracting a
// delay wraps below zero.
static_assert((kRingFrames & (kRingFrames - 1)) == 0, "ring size is a power of two");
constexpr size_t kMaxPeriodFrames = 16384;
static_assert(kRingFrames >= size_t(SimRoom::kMaxDelayFrames) + size_t(SimRoom::kMaxStageDelayFrames) + kMaxPeriodFrames,
              "ring holds delays and period");
} // namespace

RoomPath bellPath(int delayFrames, double gain, double f_hz, double dB, double q, double fs)
{
    // A peaking filter. The gain at f_hz is A squared, hence dB / 40 and not dB / 20: 6 dB gives A
    // = 1.413 and a centre gain of 1.995. At 0 dB numerator and denominator are equal and the
    // signal passes unchanged. q must not be zero.
    const double A = std::pow(10.0, dB / 40.0), w = 2.0 * M_PI * f_hz / fs, alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    RoomPath p;
    // The coefficients are divided by a0, so the leading feedback term is 1 and is not stored;
    // a[0] and a[1] belong to the outputs one and two samples back.
    p.delayFrames = delayFrames;
    p.gain = gain;
    p.b[0] = (1.0 + alpha * A) / a0;
    p.b[1] = -2.0 * std::cos(w) / a0;
    p.b[2] = (1.0 - alpha * A) / a0;
    p.a[0] = -2.0 * std::cos(w) / a0;
    p.a[1] = (1.0 - alpha / A) / a0;
    return p;
}

SimRoom::SimRoom(int speakers, int mics, const std::string& name)
    : name_(name), speakers_(speakers), mics_(mics)
{
    if (speakers < 1 || speakers > kMaxSpeakers || mics < 1 || mics > kMaxMics) {
        error_ = "room size out of range";
        return;
    }
    jack_status_t status{};
    // With JackNoStartServer the call fails when no server runs, instead of launching one.
    jack_client_t* c = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (c == nullptr) {
        error_ = "cannot connect to the JACK server (status " + std::to_string(int(status)) +
                 "); the audio tests need the server that scripts/test starts";
        return;
    }
    // The server may alter a name already in use, and speakerPort() and micPort() need the real
    // one.
    name_ = jack_get_client_name(c);
    for (int s = 0; s < speakers; ++s)
        inPorts_.push_back(jack_port_register(c, ("speaker_" + std::to_string(s + 1)).c_str(),
                                              JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    for (int m = 0; m < mics; ++m)
        outPorts_.push_back(jack_port_register(c, ("mic_" + std::to_string(m + 1)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    for (void* p : inPorts_)
        if (p == nullptr)
            error_ = "cannot register the room's ports";
    for (void* p : outPorts_)
        if (p == nullptr)
            error_ = "cannot register the room's ports";
    if (!error_.empty() || jack_set_process_callback(c, process, this) != 0) {
        if (error_.empty())
            error_ = "cannot install the room's process callback";
        jack_client_close(c);
        return;
    }
    // The process callback is installed but does not run before start() activates the client, so
    // its buffers can still be sized here. They are allocated now to keep allocation out of the
    // real-time callback.
    client_ = c;
    paths_.resize(size_t(speakers) * size_t(mics));
    stages_.reset(new std::atomic<const DeviceStage*>[size_t(speakers)]);
    for (int k = 0; k < speakers; ++k)
        stages_[size_t(k)].store(nullptr);
    stageStates_.resize(size_t(speakers));
    rings_.assign(size_t(speakers), std::vector<float>(kRingFrames, 0.0f));
    ringMask_ = kRingFrames - 1;
    micOut_.assign(size_t(mics), std::vector<float>(kMaxPeriodFrames, 0.0f));
    period_.assign(kMaxPeriodFrames, 0.0f);
}

SimRoom::~SimRoom()
{
    close();
}

bool SimRoom::setPath(int speaker, int mic, const RoomPath& path)
{
    if (started_ || speaker < 0 || speaker >= speakers_ || mic < 0 || mic >= mics_ ||
        path.delayFrames < 0 || path.delayFrames > kMaxDelayFrames)
        return false;
    // One row per speaker, one column per microphone: with 3 microphones, speaker 1 to microphone
    // 2 is entry 5. Replacing the entry also discards the old filter memory.
    paths_[size_t(speaker) * size_t(mics_) + size_t(mic)] = PathState{path};
    return true;
}

bool SimRoom::setDeviceStage(int speaker, const DeviceStage& stage)
{
    if (!ok() || speaker < 0 || speaker >= speakers_ || stage.delayFrames < 0 ||
        stage.delayFrames > kMaxStageDelayFrames)
        return false;
    std::lock_guard<std::mutex> hold(stageLock_);
    // Earlier stages stay owned because the callback may still be reading one. The lock only
    // orders callers of this method; the callback does not take it.
    ownedStages_.push_back(std::make_unique<DeviceStage>(stage));
    // The release store pairs with the acquire load in run(), so the callback sees a stage's
    // values complete.
    stages_[size_t(speaker)].store(ownedStages_.back().get(), std::memory_order_release);
    return true;
}

void SimRoom::setNoise(double amplitude, unsigned seed)
{
    noise_ = amplitude;
    // Xorshift turns zero into zero for ever, which would make the noise a constant, so zero is
    // replaced by 1.
    seed_ = seed != 0 ? seed : 1;
}

bool SimRoom::start()
{
    if (!ok() || started_)
        return false;
    if (jack_activate(J(client_)) != 0) {
        error_ = "cannot activate the room";
        return false;
    }
    started_ = true;
    return true;
}

void SimRoom::stop()
{
    // Deactivating also drops the ports' connections, so the room must be patched again after a
    // restart. Rings and filter memories are kept.
    if (client_ != nullptr && started_)
        jack_deactivate(J(client_));
    started_ = false;
}

void SimRoom::close()
{
    // The callback has to be out of the process cycle before the client goes. A second call does
    // nothing, as client_ is null by then.
    stop();
    if (client_ != nullptr)
        jack_client_close(J(client_));
    client_ = nullptr;
}

std::string SimRoom::speakerPort(int speaker) const
{
    return name_ + ":speaker_" + std::to_string(speaker + 1);
}

std::string SimRoom::micPort(int mic) const
{
    return name_ + ":mic_" + std::to_string(mic + 1);
}

bool SimRoom::patch(JackLoopback& bay, const std::vector<std::string>& feeds,
                    const std::vector<std::string>& mics) const
{
    // Lists longer than the room are refused before anything is connected; shorter ones leave the
    // remaining ports alone. The first failed connection ends the work, and those already made
    // stay. Call it after start(), as JACK does not connect ports of inactive clients.
    bool all = int(feeds.size()) <= speakers_ && int(mics.size()) <= mics_;
    for (size_t i = 0; all && i < feeds.size(); ++i)
        all = bay.connect(feeds[i], speakerPort(int(i)));
    for (size_t i = 0; all && i < mics.size(); ++i)
        all = bay.connect(micPort(int(i)), mics[i]);
    return all;
}

std::string SimRoom::describe() const
{
    std::ostringstream o;
    // 17 significant digits are enough to read each double back exactly.
    o.precision(17);
    o << "speakers " << speakers_ << "\nmics " << mics_ << "\nmono_feed " << (monoFeed_ ? 1 : 0)
      << "\nlive " << live_.load() << "\nnoise " << noise_ << "\nmic_offset " << micOffset_.load() << "\n";
    for (int s = 0; s < speakers_; ++s)
        for (int m = 0; m < mics_; ++m) {
            const RoomPath& p = paths_[size_t(s) * size_t(mics_) + size_t(m)].p;
            // A path with zero gain is silent, and run() skips it too.
            if (p.gain == 0.0)
                continue;
            o << "path " << s << " " << m << " " << p.delayFrames << " " << p.gain << " " << p.b[0]
              << " " << p.b[1] << " " << p.b[2] << " " << p.a[0] << " " << p.a[1] << "\n";
        }
    for (int s = 0; ok() && s < speakers_; ++s) {
        const DeviceStage* st = stages_[size_t(s)].load(std::memory_order_acquire);
        if (st == nullptr)
            continue;
        o << "stage " << s << " " << st->delayFrames << " " << st->gain;
        for (int k = 0; k < DeviceStage::kSections; ++k)
            o << " " << st->b[k][0] << " " << st->b[k][1] << " " << st->b[k][2] << " " << st->a[k][0] << " "
              << st->a[k][1];
        o << "\n";
    }
    return o.str();
}

int SimRoom::process(unsigned frames, void* self)
{
    SimRoom* room = static_cast<SimRoom*>(self);
    room->run(frames);
    // Counted after the work, so the counter covers finished periods only.
    room->cycles_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void SimRoom::run(unsigned frames)
{
    // period_ and micOut_ hold kMaxPeriodFrames samples, and the ring size allows for no more than
    // that per period.
    frames = std::min<unsigned>(frames, unsigned(kMaxPeriodFrames));
    const int live = live_.load(std::memory_order_relaxed);
    int stageDelay[kMaxSpeakers] = {};
    float* in = period_.data();
    for (int s = 0; s < speakers_; ++s) {
        // With a mono feed every speaker plays the first port, but keeps its own stage, ring and
        // paths.
        const int port = monoFeed_ ? 0 : s;
        readPortSamples(inPorts_[size_t(port)], frames, in);
        std::vector<float>& ring = rings_[size_t(s)];
        // A negative value lets all speakers sound. A muted one still writes zeros to its ring, so
        // sound already under way dies out naturally.
        const bool sounds = live < 0 || live == s;
        const DeviceStage* st = stages_[size_t(s)].load(std::memory_order_acquire);
        StageState& mem = stageStates_[size_t(s)];
        // Kept for the microphone loop, so a stage swapped in mid-period cannot pair its delay
        // with the old stage's filtering.
        stageDelay[s] = st != nullptr ? st->delayFrames : 0;
        for (unsigned f = 0; f < frames; ++f) {
            double v = sounds ? in[f] : 0.0;
            if (st != nullptr) {
                for (int k = 0; k < DeviceStage::kSections; ++k) {
                    // The sections run in series, each feeding its output to the next. The old
                    // inputs and outputs shift only after y is computed from them.
                    const double y = st->b[k][0] * v + st->b[k][1] * mem.x1[k] + st->b[k][2] * mem.x2[k] -
                                     st->a[k][0] * mem.y1[k] - st->a[k][1] * mem.y2[k];
                    mem.x2[k] = mem.x1[k];
                    mem.x1[k] = v;
                    mem.y2[k] = mem.y1[k];
                    mem.y1[k] = y;
                    v = y;
                }
                v *= st->gain;
            }
            ring[(write_ + f) & ringMask_] = float(v);
        }
    }
    // Every microphone runs every period, heard or not, so its filters stay
    // in step when the offset moves.
    for (int m = 0; m < mics_; ++m) {
        float* y_out = micOut_[size_t(m)].data();
        for (unsigned f = 0; f < frames; ++f) {
            double y = 0.0;
            for (int s = 0; s < speakers_; ++s) {
                PathState& st = paths_[size_t(s) * size_t(mics_) + size_t(m)];
                if (st.p.gain == 0.0)
                    continue;
                // Both delays are applied on reading: a path of 480 frames and a stage of 96 read
                // 576 frames back. The rings already hold this period, so a total of 0 reads the
                // current sample.
                const size_t delay = size_t(st.p.delayFrames) + size_t(stageDelay[s]);
                const double x = rings_[size_t(s)][(write_ + f - delay) & ringMask_];
                const double v = st.p.b[0] * x + st.p.b[1] * st.x1 + st.p.b[2] * st.x2 -
                                 st.p.a[0] * st.y1 - st.p.a[1] * st.y2;
                st.x2 = st.x1;
                st.x1 = x;
                st.y2 = st.y1;
                st.y1 = v;
                y += st.p.gain * v;
            }
            y_out[f] = float(y);
        }
    }
    const int offset = micOffset_.load(std::memory_order_relaxed);
    // The input buffer can be reused here, as its samples are already in the rings.
    float* out = period_.data();
    for (int k = 0; k < mics_; ++k) {
        // With offset 1 and 4 microphones, port 0 carries microphone 1, and port 3 would need
        // microphone 4, which does not exist, so it carries only noise, if any.
        const int m = k + offset;
        const float* y_in = m >= 0 && m < mics_ ? micOut_[size_t(m)].data() : nullptr;
        for (unsigned f = 0; f < frames; ++f) {
            double y = y_in != nullptr ? y_in[f] : 0.0;
            if (noise_ > 0.0) {
                // xorshift32: uniform in -1 .. 1
                seed_ ^= seed_ << 13;
                seed_ ^= seed_ >> 17;
                seed_ ^= seed_ << 5;
                // The divisor is half the largest 32-bit value, so seed 1 lands near -1 and
                // 4294967295 on 1. All ports draw from one sequence, one value per sample.
                y += noise_ * (double(seed_) / 2147483647.5 - 1.0);
            }
            out[f] = float(y);
        }
        writePortSamples(outPorts_[size_t(k)], frames, out);
    }
    // Advanced last, because the ring indices above all count from the start of this period.
    write_ += frames;
}

} // namespace zeqtest
