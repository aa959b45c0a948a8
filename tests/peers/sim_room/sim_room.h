// A simulated listening room on the test harness's JACK server: a client that
// sits between a sound card's outputs (its loudspeaker feeds) and inputs (its
// microphones). Every loudspeaker-to-microphone path has its own delay, gain
// and biquad filter; every microphone adds low uniform noise. A switch selects
// which loudspeaker is live, as a processor routing its one measurement input
// to one loudspeaker at a time would.
//
// The offline twin of the room is sim_room_model.py (numpy/scipy), which reads
// describe()'s text and recomputes the microphones from the played feeds.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jack_loopback.h"

namespace zeqtest {

// One loudspeaker-to-microphone path: y = gain x biquad(x delayed).
struct RoomPath
{
    int delayFrames = 0;              // 0 .. SimRoom::kMaxDelayFrames
    double gain = 0.0;                // linear; 0 = no path
    double b[3] = {1.0, 0.0, 0.0};    // b0, b1, b2
    double a[2] = {0.0, 0.0};         // a1, a2 (a0 = 1), a stable filter
};

// What the simulated device does to one output before it leaves: a delay,
// a gain whose sign is the polarity, and six biquad sections in a row.
struct DeviceStage
{
    static constexpr int kSections = 6;
    int delayFrames = 0;                       // 0 .. SimRoom::kMaxStageDelayFrames
    double gain = 1.0;                         // linear, negative for inverted polarity
    double b[kSections][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    double a[kSections][2] = {};               // a1, a2 (a0 = 1) of each section
};

// A path through a peaking section (the audio cookbook's) of f_hz, dB and q
// at the sample rate fs.
RoomPath bellPath(int delayFrames, double gain, double f_hz, double dB, double q, double fs);

class SimRoom
{
public:
    static constexpr int kMaxDelayFrames = 48000;
    static constexpr int kMaxStageDelayFrames = 9600;
    static constexpr int kMaxSpeakers = 32;
    static constexpr int kMaxMics = 32;

    // Opens the room's JACK client with speakers input ports ("speaker_1" ...)
    // and mics output ports ("mic_1" ...). ok() is false (error() says why)
    // without a server or with counts out of range.
    SimRoom(int speakers, int mics, const std::string& name = "zeq-sim-room");
    ~SimRoom();
    SimRoom(const SimRoom&) = delete;
    SimRoom& operator=(const SimRoom&) = delete;

    bool ok() const { return client_ != nullptr; }
    const std::string& error() const { return error_; }

    // ---- Set-up, before start() ----
    // Paths start silent (gain 0). Returns false for indices or a delay out of range.
    bool setPath(int speaker, int mic, const RoomPath& path);
    // Uniform noise in +-amplitude on every microphone, from a fixed seed.
    void setNoise(double amplitude, unsigned seed = 1);
    // true: every loudspeaker is fed by the first input port (a processor with
    // one measurement input); false: loudspeaker i by input port i.
    void setMonoFeed(bool mono) { monoFeed_ = mono; }
    // Activates the client; the paths then stay fixed.
    bool start();
    // Deactivates the client: the room runs no more cycles.
    void stop();
    // Stops the room and closes its client (destruction does it too).
    void close();

    // ---- While running ----
    // -1: every loudspeaker sounds; s: only loudspeaker s (0-based) is fed.
    // What a muted loudspeaker already emitted still reaches the microphones.
    void setLive(int speaker) { live_.store(speaker); }
    int live() const { return live_.load(); }
    // The device's processing of loudspeaker s's feed, applied before its
    // paths; at any time, taken by the audio thread without locks (replaced
    // stages are kept until the room is destroyed). False for an index or a
    // delay out of range. Without one the feed passes unchanged.
    bool setDeviceStage(int speaker, const DeviceStage& stage);
    // Output port k carries microphone k + offset (silence past the last), so
    // the one recorded input can stand for a microphone moved between positions.
    void setMicOffset(int offset) { micOffset_.store(offset); }
    int micOffset() const { return micOffset_.load(); }
    // The cycles the server has run the room for, from any thread: a
    // synchronous server that waits for a client killed in a cycle runs no
    // more, nor answers the room's requests.
    unsigned long cycles() const { return cycles_.load(std::memory_order_relaxed); }

    // ---- Ports and patching ----
    const std::string& clientName() const { return name_; } // the JACK client's name
    std::string speakerPort(int speaker) const;   // full name of an input port of the room
    std::string micPort(int mic) const;           // full name of an output port of the room
    // Connects feeds[i] -> loudspeaker i and microphone i -> mics[i].
    bool patch(JackLoopback& bay, const std::vector<std::string>& feeds,
               const std::vector<std::string>& mics) const;

    // The room as text for sim_room_model.py: one "key value..." line each
    // (speakers, mics, mono_feed, live, noise, mic_offset, then one "path"
    // line per path with speaker, mic, delay, gain, b0 b1 b2 a1 a2, and one
    // "stage" line per device stage with speaker, delay, gain, then b0 b1 b2
    // a1 a2 of each section).
    std::string describe() const;

    double noiseAmplitude() const { return noise_; }

private:
    static int process(unsigned frames, void* self);
    void run(unsigned frames);

    struct PathState
    {
        RoomPath p;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    void* client_ = nullptr;
    std::string name_, error_;
    int speakers_ = 0, mics_ = 0;
    bool monoFeed_ = false, started_ = false;
    double noise_ = 0.0;
    unsigned seed_ = 1;
    std::atomic<int> live_{-1};
    std::atomic<int> micOffset_{0};
    std::atomic<unsigned long> cycles_{0};    // cycles run, counted by the audio thread
    std::vector<std::vector<float>> micOut_;  // per microphone: this period's signal
    std::vector<float> period_;               // one port's samples of this period
    std::vector<void*> inPorts_, outPorts_;
    std::vector<PathState> paths_;            // speaker-major: speaker x mics + mic
    struct StageState
    {
        double x1[DeviceStage::kSections] = {}, x2[DeviceStage::kSections] = {};
        double y1[DeviceStage::kSections] = {}, y2[DeviceStage::kSections] = {};
    };
    std::unique_ptr<std::atomic<const DeviceStage*>[]> stages_; // per loudspeaker, null = none
    std::vector<StageState> stageStates_;
    std::vector<std::unique_ptr<DeviceStage>> ownedStages_;     // every stage handed over
    mutable std::mutex stageLock_;                              // guards ownedStages_, never the audio thread
    std::vector<std::vector<float>> rings_;   // per loudspeaker: its feed history
    size_t ringMask_ = 0;
    size_t write_ = 0;
};

} // namespace zeqtest
