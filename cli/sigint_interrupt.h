// Ctrl-C as an interrupt of the running script rather than the end of the process.
#pragma once

#include "tandrel/engine.h"

namespace tandrel::cli {

/// While alive, the first SIGINT interrupts the run under way on `engine`, which then ends
/// with the failure "interrupted" (and the command with its exit status and clean-up). The
/// SIGINT handling that was there before (by default: the process ends at once) takes every
/// later SIGINT, and also the first when no run is under way. A SIGINT the process ignores
/// stays ignored. One exists at a time; make it after anything else that handles SIGINT.
class SigintInterrupts {
public:
    explicit SigintInterrupts(MainT& engine);
    ~SigintInterrupts();
    SigintInterrupts(const SigintInterrupts&) = delete;
    SigintInterrupts& operator=(const SigintInterrupts&) = delete;

private:
    bool installed_ = false;
};

}  // namespace tandrel::cli
