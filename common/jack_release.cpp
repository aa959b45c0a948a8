// Letting go of a JACK server that went away: the libjack calls PortAudio
// releases its client with, defined here in front of libjack's own, and the
// PortAudio calls that can wait for a server.
#include "common/jack_release.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// libjack's own definition of a call this file stands in front of.
template <typename Function>
Function libjack(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A shutdown notice PortAudio registered for its client.
struct Notice
{
    jack_client_t* client;
    JackShutdownCallback callback;
    void* argument;
    std::atomic<bool> gone { false }; // the notice came: the server went away
    bool streamFreed = false;         // a stream was freed since: the notice is never given again
    bool releasing = false;           // PortAudio lets go of the client: its structures go
};

// Guards the list and the notices' flags; held while a notice is given.
std::mutex noticesMutex;
std::vector<std::unique_ptr<Notice>>& notices()
{
    static std::vector<std::unique_ptr<Notice>> list;
    return list;
}

// The record of a client on a list of notices or of process callbacks.
template <typename Record>
Record* recordOf(const std::vector<std::unique_ptr<Record>>& list, jack_client_t* client)
{
    for (const auto& r : list)
        if (r->client == client)
            return r.get();
    return nullptr;
}

template <typename Record>
void dropRecordsOf(std::vector<std::unique_ptr<Record>>& list, jack_client_t* client)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [client](const std::unique_ptr<Record>& r) { return r->client == client; }),
               list.end());
}

Notice* noticeOf(jack_client_t* client)
{
    return recordOf(notices(), client);
}

// Keeps PortAudio's callback for a client on the list, where libjack is given
// the record in its place.
template <typename Record, typename Callback>
Record* keepRecord(std::vector<std::unique_ptr<Record>>& list, jack_client_t* client, Callback callback,
                   void* argument)
{
    auto record = std::make_unique<Record>();
    record->client = client;
    record->callback = callback;
    record->argument = argument;
    Record* kept = record.get();
    std::lock_guard<std::mutex> lock(noticesMutex);
    list.push_back(std::move(record));
    return kept;
}

// True when the function is PortAudio's own code.
bool inPortAudio(const void* function)
{
    Dl_info of {}, portAudio {};
    return dladdr(function, &of) != 0 && dladdr(reinterpret_cast<const void*>(&Pa_Initialize), &portAudio) != 0
           && of.dli_fbase == portAudio.dli_fbase;
}

// PortAudio's process callback for a client. libjack may be running a cycle
// the server woke it for just before it went away; that cycle's callback
// must end before anything it walks is freed.
struct Process
{
    jack_client_t* client;
    JackProcessCallback callback;
    void* argument;
    std::atomic<int> running { 0 };    // cycles inside PortAudio's callback
    std::atomic<bool> gone { false };  // the notice came: no cycle enters again
};

// Guarded by noticesMutex, as the notices.
std::vector<std::unique_ptr<Process>>& processes()
{
    static std::vector<std::unique_ptr<Process>> list;
    return list;
}

Process* processOf(jack_client_t* client)
{
    return recordOf(processes(), client);
}

int processCycle(jack_nframes_t frames, void* argument)
{
    Process* p = static_cast<Process*>(argument);
    p->running.fetch_add(1);
    int result = 0;
    if (!p->gone.load())
        result = p->callback(frames, p->argument);
    p->running.fetch_sub(1, std::memory_order_release);
    return result;
}

// Once the client's server went away, waits for a cycle still inside
// PortAudio's callback; none enters after the notice.
void waitForLastCycle(jack_client_t* client)
{
    Process* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(noticesMutex);
        p = processOf(client);
        if (p == nullptr || !p->gone.load())
            return;
    }
    while (p->running.load(std::memory_order_acquire) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void noticeCame(void* argument)
{
    Notice* notice = static_cast<Notice*>(argument);
    std::lock_guard<std::mutex> lock(noticesMutex);
    notice->gone.store(true);
    if (Process* p = processOf(notice->client))
        p->gone.store(true);
    if (!notice->releasing)
        notice->callback(notice->argument);
}

// Gives every notice again whose server went away, as long as no stream of
// that server has been freed since.
void giveGoneNotices()
{
    std::lock_guard<std::mutex> lock(noticesMutex);
    for (const auto& n : notices())
        if (n->gone.load() && !n->streamFreed && !n->releasing)
            n->callback(n->argument);
}

// Gives the notices of servers that went away every 10 ms until stopped.
class Waker
{
public:
    Waker() : thread([this] { run(); }) {}
    ~Waker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        wake.notify_all();
        thread.join();
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopped) {
            giveGoneNotices();
            wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::thread thread; // last: it runs once the rest is there
};

// One call at a time; what follows is the running call's, on its thread.
std::mutex releaseMutex;
thread_local int releaseDepth = 0;
std::vector<PaStream*> openStreams;
PaStream* closingStream = nullptr;
std::unique_ptr<Waker> waker;
bool ignoringThreads = false;

// The threads libjack ran for a server that went away never run our code
// again, in an order libjack's own semaphores keep, which the thread
// sanitizer cannot see: what a release frees of theirs is not raced.
void ignoreDeadServersThreads()
{
#if defined(__SANITIZE_THREAD__)
    if (!ignoringThreads)
        __tsan_ignore_thread_begin();
#endif
    ignoringThreads = true;
}

// A call that may wait for a server or let go of its client.
class Release
{
public:
    explicit Release(bool wakes) : lock(releaseMutex)
    {
        ++releaseDepth;
        if (jack_release_server_gone() != 0)
            ignoreDeadServersThreads();
        if (wakes)
            waker = std::make_unique<Waker>();
    }
    ~Release()
    {
        waker.reset();
#if defined(__SANITIZE_THREAD__)
        if (ignoringThreads)
            __tsan_ignore_thread_end();
#endif
        ignoringThreads = false;
        --releaseDepth;
    }
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;

private:
    std::lock_guard<std::mutex> lock;
};

// PortAudio lets go of a stream's ports just before it frees the stream.
// When the stream's server went away, the stream may stay on the list the
// notice walks: every other running stream of the host API stops now, while
// the notice may still wake it, and the notice is never given again. Either
// way the call's waits are over.
void beforeStreamFreed(jack_client_t* client)
{
    if (!waker)
        return;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(noticesMutex);
        const Notice* n = noticeOf(client);
        first = n != nullptr && n->gone.load() && !n->streamFreed;
    }
    if (first) {
        ignoreDeadServersThreads();
        for (PaStream* s : openStreams)
            if (s != closingStream && Pa_GetStreamHostApiType(s) == paJACK && Pa_IsStreamStopped(s) == 0)
                Pa_AbortStream(s);
        std::lock_guard<std::mutex> lock(noticesMutex);
        if (Notice* n = noticeOf(client))
            n->streamFreed = true;
    }
    waker.reset();
}

// A failed release inside a release counts as done.
int released(int result)
{
    return releaseDepth > 0 ? 0 : result;
}

} // namespace

extern "C" {

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback callback, void* argument)
{
    static const auto real = libjack<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
    if (real == nullptr)
        return;
    if (callback == nullptr || !inPortAudio(reinterpret_cast<const void*>(callback))) {
        real(client, callback, argument);
        return;
    }
    real(client, noticeCame, keepRecord(notices(), client, callback, argument));
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* argument)
{
    static const auto real = libjack<int (*)(jack_client_t*, JackProcessCallback, void*)>("jack_set_process_callback");
    if (real == nullptr)
        return -1;
    if (callback == nullptr || !inPortAudio(reinterpret_cast<const void*>(callback)))
        return real(client, callback, argument);
    return real(client, processCycle, keepRecord(processes(), client, callback, argument));
}

int jack_deactivate(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_deactivate");
    waitForLastCycle(client);
    {
        // What the notice acts on goes with the client.
        std::lock_guard<std::mutex> lock(noticesMutex);
        if (Notice* n = noticeOf(client))
            n->releasing = true;
    }
    return released(real != nullptr ? real(client) : -1);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    static const auto real = libjack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    waitForLastCycle(client);
    if (releaseDepth > 0)
        beforeStreamFreed(client);
    return released(real != nullptr ? real(client, port) : -1);
}

int jack_client_close(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_client_close");
    waitForLastCycle(client);
    const int result = real != nullptr ? real(client) : -1;
    // No notice or cycle comes for a closed client.
    std::lock_guard<std::mutex> lock(noticesMutex);
    dropRecordsOf(notices(), client);
    dropRecordsOf(processes(), client);
    return released(result);
}

} // extern "C"

int jack_release_open(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                      double sample_rate, unsigned long frames_per_buffer, PaStreamFlags flags,
                      PaStreamCallback* callback, void* user_data)
{
    Release release(true);
    const PaError err = Pa_OpenStream(stream, input, output, sample_rate, frames_per_buffer, flags, callback, user_data);
    if (err == paNoError)
        openStreams.push_back(*stream);
    return err;
}

int jack_release_start(PaStream* stream)
{
    Release release(true);
    if (jack_release_server_gone() != 0 && Pa_GetStreamHostApiType(stream) == paJACK)
        return paDeviceUnavailable;
    return Pa_StartStream(stream);
}

int jack_release_close(PaStream* stream)
{
    Release release(true);
    closingStream = stream;
    const PaError err = Pa_CloseStream(stream);
    closingStream = nullptr;
    if (err == paNoError)
        openStreams.erase(std::remove(openStreams.begin(), openStreams.end(), stream), openStreams.end());
    return err;
}

int jack_release_terminate(void)
{
    std::vector<PaStream*> left;
    {
        std::lock_guard<std::mutex> lock(releaseMutex);
        left = openStreams;
    }
    // Terminating would close them too, but not as above.
    for (PaStream* s : left)
        jack_release_close(s);
    Release release(false);
    const PaError err = Pa_Terminate();
    // Whatever did not close went with PortAudio.
    if (Pa_GetHostApiCount() < 0)
        openStreams.clear();
    return err;
}

int jack_release_server_gone(void)
{
    std::lock_guard<std::mutex> lock(noticesMutex);
    for (const auto& n : notices())
        if (n->gone.load() && !n->releasing)
            return 1;
    return 0;
}
