// Host control of runs: the interrupt request and the step and time limits, checked between lines.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#include "tandrel/engine.h"

namespace tandrel {

class RunControl {
public:
    /// Asks the run under way to end at its next line; false when none is under way.
    /// Lock-free, so a signal handler may call it.
    bool interrupt() noexcept;

    /// A negative timeout is taken as 0: the run ends at its first line.
    void setLimits(const RunLimits& limits);
    const RunLimits& limits() const { return limits_; }

    /// Counts one executed line of the run under way. Fails when the run was interrupted or
    /// has passed a limit; the common case is one increment, one compare and one atomic load.
    void countLine() {
        if (++lines_ >= nextCheck_ || phase_.load(std::memory_order_relaxed) == kInterrupted)
            checkpoint();
    }

    /// Marks the span of one run. Only the outermost scope of nested ones (`Run` calling
    /// `Exec`) starts and ends the run, so a run's limits cover everything it does.
    class Scope {
    public:
        explicit Scope(RunControl& control);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunControl& control_;
    };

private:
    enum Phase : std::uint8_t { kIdle, kRunning, kInterrupted };
    static_assert(std::atomic<Phase>::is_always_lock_free,
                  "interrupt() must be callable from a signal handler");

    /// With a time limit the clock is read once every this many lines: a line takes at least
    /// some hundred nanoseconds, so the limit is seen within a fraction of a millisecond of
    /// passing while the clock costs next to nothing per line.
    static constexpr std::uint64_t kLinesPerClockRead = 16;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    void begin();
    void checkpoint();
    void scheduleNextCheck();

    std::atomic<Phase> phase_{kIdle};
    int depth_ = 0;
    std::uint64_t lines_ = 0;
    std::uint64_t nextCheck_ = kNever;
    std::chrono::steady_clock::time_point deadline_;
    RunLimits limits_;
};

}  // namespace tandrel
