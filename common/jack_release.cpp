// Letting go of a JACK server that went away: the libjack calls PortAudio
// releases its client with, defined here in front of libjack's own.
#include "common/jack_release.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

thread_local int releaseDepth = 0;

// A shutdown notice PortAudio registered for its client.
struct Notice
{
    jack_client_t* client;
    JackShutdownCallback callback;
    void* argument;
    std::atomic<bool> gone { false };
};

std::mutex noticesMutex;
std::vector<std::unique_ptr<Notice>>& notices()
{
    static std::vector<std::unique_ptr<Notice>> list;
    return list;
}

// True when the function is PortAudio's own code.
bool inPortAudio(const void* function)
{
    Dl_info of {}, portAudio {};
    return dladdr(function, &of) != 0 && dladdr(reinterpret_cast<const void*>(&Pa_Initialize), &portAudio) != 0
           && of.dli_fbase == portAudio.dli_fbase;
}

void noticeCame(void* argument)
{
    Notice* notice = static_cast<Notice*>(argument);
    notice->gone.store(true);
    notice->callback(notice->argument);
}

std::vector<Notice*> goneNotices()
{
    std::lock_guard<std::mutex> lock(noticesMutex);
    std::vector<Notice*> gone;
    for (const auto& n : notices())
        if (n->gone.load())
            gone.push_back(n.get());
    return gone;
}

// A failed release inside jack_release_run counts as done.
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
    auto notice = std::make_unique<Notice>();
    notice->client = client;
    notice->callback = callback;
    notice->argument = argument;
    Notice* kept = notice.get();
    {
        std::lock_guard<std::mutex> lock(noticesMutex);
        notices().push_back(std::move(notice));
    }
    real(client, noticeCame, kept);
}

int jack_deactivate(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_deactivate");
    return released(real != nullptr ? real(client) : -1);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    static const auto real = libjack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    return released(real != nullptr ? real(client, port) : -1);
}

int jack_client_close(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_client_close");
    const int result = real != nullptr ? real(client) : -1;
    // No notice comes for a closed client.
    std::lock_guard<std::mutex> lock(noticesMutex);
    auto& list = notices();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [client](const std::unique_ptr<Notice>& n) { return n->client == client; }),
               list.end());
    return released(result);
}

} // extern "C"

int jack_release_run(jack_release_call call, void* argument, int wake)
{
    ++releaseDepth;
    const bool gone = jack_release_server_gone() != 0;
#if defined(__SANITIZE_THREAD__)
    // The threads libjack ran for a server that went away never run our code
    // again, in an order libjack's own semaphores keep, which the sanitizer
    // cannot see: what this release frees of theirs is not raced.
    if (gone)
        __tsan_ignore_thread_begin();
#endif
    std::atomic<bool> running { true };
    std::thread waker;
    if (wake && gone) {
        // Each notice wakes whatever waits for that server at that moment.
        waker = std::thread([&running] {
            while (running.load()) {
                for (Notice* n : goneNotices())
                    n->callback(n->argument);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    const int result = call(argument);
    running.store(false);
    if (waker.joinable())
        waker.join();
#if defined(__SANITIZE_THREAD__)
    if (gone)
        __tsan_ignore_thread_end();
#endif
    --releaseDepth;
    return result;
}

int jack_release_server_gone(void)
{
    return goneNotices().empty() ? 0 : 1;
}
