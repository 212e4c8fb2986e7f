// The thread that runs the tool's work, with the stack the engine asks for.
#include "script_stack.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <exception>
#include <iostream>

#include "commands.h"
#include "tandrel/engine.h"

namespace tandrel::cli {
namespace {

struct Work {
    const std::function<int()>& body;
    int status = 0;
    std::exception_ptr failure;
};

extern "C" void* runWork(void* argument) {
    auto* work = static_cast<Work*>(argument);
    try {
        work->status = work->body();
    } catch (...) {
        work->failure = std::current_exception();
    }
    return nullptr;
}

/// Starts `work` on a thread of its own: 0, or the error that kept the system from making it.
int start(pthread_t& thread, Work& work) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return error;
    int error = pthread_attr_setstacksize(&attributes, kScriptStackBytes);
    if (error == 0) error = pthread_create(&thread, &attributes, runWork, &work);
    pthread_attr_destroy(&attributes);
    return error;
}

}  // namespace

int onScriptStack(const std::function<int()>& work) {
    Work running{work, 0, nullptr};
    pthread_t thread;
    if (int error = start(thread, running); error != 0) {
        std::cerr << "tandrel: cannot start the thread that runs scripts, with its stack of "
                  << kScriptStackBytes / (1024 * 1024) << " MiB: " << std::strerror(error)
                  << " (is the address space limited, as by ulimit -v?)\n";
        return kExitFailure;
    }
    // The new thread took the signal mask as it was; from now on signals go to it alone.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    pthread_join(thread, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (running.failure) std::rethrow_exception(running.failure);
    return running.status;
}

}  // namespace tandrel::cli
