// A temporary file and a temporary folder of the tool's own, removed when they go, and
// temporary files removed also when a signal ends the process.
#include "posix_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "tandrel/failure.h"

namespace tandrel::cli {

/// The names a signal handler removes: it can only read names stored beforehand in fixed
/// buffers, each marked in use once its name is complete.
struct PendingFile {
    char name[PATH_MAX];
    std::atomic<bool> inUse{false};
};

namespace {

std::filesystem::path temporaryDirectory() {
    std::error_code ec;
    std::filesystem::path directory = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : directory;
}

/// How many temporary files may wait for removal at once: the tool keeps two at most.
constexpr std::size_t kMaxPendingFiles = 8;
// The signals whose default action ends the process (SIGKILL aside, which cannot be caught);
// the real-time signals, whose range is known only at run time, end it too.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the marks");
PendingFile gPending[kMaxPendingFiles];
std::mutex gPendingLock;  // between threads taking and giving back places

extern "C" void removePendingAndReraise(int signalNumber) {
    for (PendingFile& pending : gPending)
        if (pending.inUse.exchange(false)) ::unlink(pending.name);
    // SA_RESETHAND has put back the default action; the signal, blocked while this handler
    // runs, takes effect as soon as it returns.
    ::raise(signalNumber);
}

void installHandler(int signalNumber) {
    struct sigaction previous {};
    if (sigaction(signalNumber, nullptr, &previous) != 0) return;
    // A signal the user had ignored (as nohup does for SIGHUP, and the tool itself for
    // SIGXFSZ) stays ignored, and one that something else already handles (a sanitizer's
    // fault report, the REPL's Ctrl-C) stays with it.
    if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) return;
    struct sigaction action {};
    action.sa_handler = removePendingAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
}

/// Installs the handler once, for the rest of the process: with no file pending it only
/// ends the process as the default action would.
void installHandlersOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int s : kEndingSignals) installHandler(s);
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) installHandler(s);
    });
}

/// Holds every signal back while a name and its mark change together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace

TemporaryFile::TemporaryFile(std::string_view suffix) {
    std::filesystem::path directory = temporaryDirectory();
    std::string name = (directory / "tandrel-XXXXXX").string();
    name += suffix;
    if (name.size() >= PATH_MAX)
        throw Failure("cannot create a temporary file in " + directory.string() +
                      ": the name is too long");
    installHandlersOnce();
    SignalsHeld held;
    std::lock_guard lock(gPendingLock);
    for (PendingFile& pending : gPending)
        if (!pending.inUse.load()) {
            pending_ = &pending;
            break;
        }
    if (!pending_) throw Failure("too many temporary files at once");
    std::memcpy(pending_->name, name.c_str(), name.size() + 1);
    // mkostemps creates the file for its owner alone (0600) and never through a link.
    int fd = mkostemps(pending_->name, static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        pending_ = nullptr;
        throw Failure("cannot create a temporary file in " + directory.string() + ": " +
                      std::strerror(error));
    }
    pending_->inUse.store(true);
    name_ = pending_->name;
    ::close(fd);
}

TemporaryFile::~TemporaryFile() {
    SignalsHeld held;
    std::lock_guard lock(gPendingLock);
    if (pending_->inUse.exchange(false)) ::unlink(name_.c_str());
}

PrivateFolder::PrivateFolder(std::string_view prefix) {
    std::string pattern = (temporaryDirectory() / prefix).string() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Failure("cannot create a temporary folder in " + temporaryDirectory().string() +
                      ": " + std::strerror(errno));
    path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tandrel::cli
