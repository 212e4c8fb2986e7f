// The running script's temporary file: safe creation, and removal also on interruption.
#include "script_temp_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tandrel/failure.h"
#include "tandrel/files.h"
#include "tandrel/value.h"

namespace tandrel::cli {
namespace {

// The name pattern: mkstemps fills in the six X with random characters.
constexpr std::string_view kNamePattern = "t-XXXXXX.swp";
constexpr int kNameSuffixLength = 4;  // ".swp" after the random part
// The signal handler can only read a name stored beforehand in a fixed buffer; a directory
// whose names are longer than the system's path limit cannot be used.
constexpr std::size_t kMaxNameBytes = PATH_MAX;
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

char gName[kMaxNameBytes];
volatile sig_atomic_t gNameExists = 0;
struct sigaction gPreviousActions[NSIG];
bool gHandlerInstalled[NSIG] = {};

extern "C" void removeAndReraise(int signalNumber) {
    if (gNameExists) ::unlink(gName);
    gNameExists = 0;
    // SA_RESETHAND has put back the default action; the signal, blocked while this handler
    // runs, takes effect as soon as it returns.
    ::raise(signalNumber);
}

// Holds every signal back while the file and the stored name change together.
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

void installHandler(int signalNumber) {
    struct sigaction& previous = gPreviousActions[signalNumber];
    if (sigaction(signalNumber, nullptr, &previous) != 0) return;
    // A signal the user had ignored (as nohup does for SIGHUP) stays ignored, and one that
    // something else already handles (a sanitizer's fault report) stays with it.
    if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) return;
    struct sigaction action {};
    action.sa_handler = removeAndReraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    gHandlerInstalled[signalNumber] = sigaction(signalNumber, &action, nullptr) == 0;
}

void installHandlers() {
    for (int s : kEndingSignals) installHandler(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) installHandler(s);
}

void restoreHandlers() {
    for (int s = 1; s < NSIG; ++s) {
        if (gHandlerInstalled[s]) sigaction(s, &gPreviousActions[s], nullptr);
        gHandlerInstalled[s] = false;
    }
}

// A name the engine can be handed as text and turn back into the same bytes.
bool usableName(const std::string& name) {
    return name.size() < kMaxNameBytes && toUtf8(fromUtf8(name)) == name;
}

// Creates the file under a new unique name in `directory`; the open descriptor, or -1.
// O_CREAT with O_EXCL, as mkstemps uses, never follows an existing link.
int createIn(const std::filesystem::path& directory) {
    std::string pattern = (directory / kNamePattern).string();
    if (!usableName(pattern)) return -1;
    SignalsHeld held;
    std::memcpy(gName, pattern.c_str(), pattern.size() + 1);
    int fd = mkostemps(gName, kNameSuffixLength, O_CLOEXEC);
    if (fd >= 0) gNameExists = 1;
    return fd;
}

void removeFile() {
    SignalsHeld held;
    if (gNameExists) ::unlink(gName);
    gNameExists = 0;
    restoreHandlers();
}

}  // namespace

ScriptTempFile::ScriptTempFile(const std::vector<std::filesystem::path>& directories,
                               std::string_view script) {
    if (gNameExists) throw Failure("a script's temporary file is already in use");
    installHandlers();
    int fd = -1;
    for (const auto& directory : directories) {
        fd = createIn(directory);
        if (fd >= 0) break;
    }
    if (fd < 0) {
        restoreHandlers();
        throw Failure(
            "cannot create a temporary file for the script in the application "
            "directory, $XDG_RUNTIME_DIR or the temporary directory");
    }
    path_ = gName;
    bool written = writeAll(fd, script) && writeAll(fd, "\r\n");
    int writeError = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        removeFile();
        throw Failure("cannot write the script's temporary file " + path_.string() + ": " +
                      std::strerror(writeError));
    }
}

ScriptTempFile::~ScriptTempFile() { removeFile(); }

std::vector<std::filesystem::path> scriptTempDirectories(
    const std::filesystem::path& applicationDir) {
    std::vector<std::filesystem::path> directories{applicationDir};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        directories.emplace_back(runtime);
    std::error_code ec;
    auto temporary = std::filesystem::temp_directory_path(ec);
    directories.push_back(ec ? std::filesystem::path("/tmp") : temporary);
    return directories;
}

}  // namespace tandrel::cli
