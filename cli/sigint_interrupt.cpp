// The SIGINT handler that interrupts the running script once and then steps aside.
#include "sigint_interrupt.h"

#include <signal.h>

#include <atomic>

namespace tandrel::cli {
namespace {

std::atomic<MainT*> gEngine{nullptr};
struct sigaction gPrevious;

static_assert(std::atomic<MainT*>::is_always_lock_free, "read in a signal handler");

extern "C" void interruptRun(int signalNumber) {
    // Later SIGINTs go where they went before; this one too when no run can take it. It is
    // blocked while this handler runs, so the raised one arrives there once this returns.
    sigaction(SIGINT, &gPrevious, nullptr);
    MainT* engine = gEngine.load();
    if (!engine || !engine->interrupt()) raise(signalNumber);
}

}  // namespace

SigintInterrupts::SigintInterrupts(MainT& engine) {
    if (sigaction(SIGINT, nullptr, &gPrevious) != 0 || gPrevious.sa_handler == SIG_IGN) return;
    gEngine.store(&engine);
    struct sigaction action {};
    action.sa_handler = interruptRun;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = sigaction(SIGINT, &action, nullptr) == 0;
}

SigintInterrupts::~SigintInterrupts() {
    if (!installed_) return;
    sigaction(SIGINT, &gPrevious, nullptr);
    gEngine.store(nullptr);
}

}  // namespace tandrel::cli
