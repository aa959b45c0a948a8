#include "setwright/SingleInstance.h"
#include "ui/ExternalText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int pollStepMs = 100; // how soon the listener sees it must stop

bool socketAddress(const juce::File& file, sockaddr_un& address)
{
    const std::string path = file.getFullPathName().toStdString();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// Waits for `fd` to become readable, at most `ms`; false on timeout or error.
bool readable(int fd, int ms)
{
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

// A line of at most `limit` bytes from `fd`, read within `ms`.
std::string readLine(int fd, size_t limit, int ms)
{
    std::string line;
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
    char c = 0;
    while (line.size() < limit) {
        const int left = (int)(end - juce::Time::getMillisecondCounter());
        if (left <= 0 || left > ms || !readable(fd, left) || ::read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    return line;
}

// Bytes from another process as text, through the one safe conversion.
juce::String textOf(const std::string& bytes)
{
    return externalText(bytes.data(), bytes.size());
}

// A connection to the first instance's socket within `ms`, else -1. The
// first instance takes its lock a moment before it listens (and a crashed
// one's socket file stays until then): a start in between tries again.
int connectWithin(const sockaddr_un& address, int ms)
{
    constexpr int retryMs = 20;
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        const int left = (int)(end - juce::Time::getMillisecondCounter());
        if ((error != ENOENT && error != ECONNREFUSED) || left <= 0 || left > ms)
            return -1;
        juce::Thread::sleep(std::min(retryMs, left));
    }
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}
} // namespace

SingleInstance::SingleInstance(const juce::String& name, const juce::File& folder)
{
    if (!safeFolder(folder))
        return;
    const juce::File lockFile = folder.getChildFile(name + ".lock");
    socketFile = folder.getChildFile(name + ".socket");
    lockFd = ::open(lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (lockFd < 0 || ::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        problem = lockFile.getFullPathName() + " cannot be used as this user's lock file.";
        return;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
        state = State::first;
    else if (errno == EWOULDBLOCK)
        state = State::another;
    else
        problem = lockFile.getFullPathName() + " cannot be locked: " + juce::String(std::strerror(errno));
}

SingleInstance::~SingleInstance()
{
    // The listener reads the handler: it stops before the handler goes.
    stopping = true;
    if (listener.joinable())
        listener.join();
    handler.reset();
    if (listenFd >= 0) {
        ::close(listenFd);
        ::unlink(socketFile.getFullPathName().toRawUTF8());
    }
    if (lockFd >= 0)
        ::close(lockFd); // releases the lock
}

juce::File SingleInstance::userFolder(const juce::String& name)
{
    auto folderIn = [](const char* variable) {
        const char* value = std::getenv(variable);
        const juce::String path = value != nullptr ? textOf(value) : juce::String();
        return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    };
    const juce::File runtime = folderIn("XDG_RUNTIME_DIR");
    if (runtime != juce::File())
        return runtime;
    const juce::File temp = folderIn("TMPDIR");
    const juce::File base = temp != juce::File() ? temp : juce::File("/tmp");
    return base.getChildFile(name.toLowerCase() + "-" + juce::String((juce::int64)::getuid()));
}

// The folder is this user's alone: a real folder, owned by the user, closed
// to everyone else. Made so when it is missing.
bool SingleInstance::safeFolder(const juce::File& folder)
{
    const std::string path = folder.getFullPathName().toStdString();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = folder.getFullPathName() + " cannot be created: " + juce::String(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        problem = folder.getFullPathName() + " is not a folder private to this user.";
        return false;
    }
    return true;
}

SingleInstance::Answer SingleInstance::forwardToFirst(const juce::String& commandLine) const
{
    sockaddr_un address;
    if (state != State::another || !socketAddress(socketFile, address))
        return Answer::none;
    const int fd = connectWithin(address, answerTimeoutMs);
    if (fd < 0)
        return Answer::none;
    const std::string request =
        commandLine.toStdString().substr(0, maxRequestBytes - 1) + "\n";
    const bool sent = writeAll(fd, request);
    const std::string reply = sent ? readLine(fd, 16, answerTimeoutMs) : std::string();
    ::close(fd);
    // The reply is the number of what the first instance did.
    for (const Answer a : {Answer::window, Answer::box, Answer::nothing})
        if (reply == std::to_string((int)a))
            return a;
    return Answer::none;
}

void SingleInstance::listen(std::function<Answer(const juce::String&)> onRequest)
{
    sockaddr_un address;
    if (state != State::first || listenFd >= 0 || !socketAddress(socketFile, address))
        return;
    // The lock is ours: a socket file left there is a crashed instance's.
    ::unlink(socketFile.getFullPathName().toRawUTF8());
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
        return;
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd, 4) != 0) {
        ::close(listenFd);
        listenFd = -1;
        return;
    }
    handler = std::make_shared<Handler>(std::move(onRequest));
    listener = std::thread([this] { run(); });
}

void SingleInstance::run()
{
    while (!stopping) {
        if (!readable(listenFd, pollStepMs))
            continue;
        const int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            answer(connection);
            ::close(connection);
        }
    }
}

// Hands one request to the message thread and tells the later start what
// was done, as the number of the answer (0: nothing in time).
void SingleInstance::answer(int connection)
{
    const juce::String commandLine = textOf(readLine(connection, maxRequestBytes, answerTimeoutMs));
    struct Reply
    {
        juce::WaitableEvent done; // signalled once `what` is set
        Answer what = Answer::none;
    };
    auto reply = std::make_shared<Reply>();
    std::weak_ptr<Handler> target = handler;
    juce::MessageManager::callAsync([target, commandLine, reply] {
        if (auto h = target.lock()) {
            reply->what = (*h)(commandLine);
            reply->done.signal();
        }
    });
    bool handled = false;
    for (int waited = 0; !handled && waited < answerTimeoutMs && !stopping; waited += pollStepMs)
        handled = reply->done.wait(pollStepMs);
    writeAll(connection, std::to_string((int)(handled ? reply->what : Answer::none)) + "\n");
}
