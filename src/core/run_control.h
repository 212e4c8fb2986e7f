// Host control of runs: the interrupt request and the step and time limits, checked between lines
// and inside them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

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
    /// has passed a limit; the common case is one increment and one compare, since an
    /// interrupt brings the next check forward to the next line.
    void countLine() {
        if (++lines_ >= nextCheck_.load(std::memory_order_relaxed)) checkpoint();
    }

    /// Counts `characters` of work inside a line: between library calls, for each group of a
    /// parenthesis resolution, for each stretch of a long search. Fails when the run was
    /// interrupted or has passed its time limit; the common case is one subtraction, one
    /// compare and one atomic load, and the clock is read once per kWorkPerClockRead.
    void spend(std::size_t characters) {
        workLeft_ -= static_cast<std::int64_t>(characters);
        if (workLeft_ < 0 || phase_.load(std::memory_order_relaxed) == kInterrupted)
            inLineCheckpoint();
    }

    /// Fails when the run under way was interrupted or has passed its time limit; nothing
    /// outside a run. For waits that are not the engine's own work, such as a box answered by
    /// another process.
    void check();
    /// Whether `check` would fail now: the run under way was interrupted or has passed its
    /// time limit. For work the engine hands to others (a database statement), which polls
    /// it and stops. Never throws.
    bool shouldStop() const noexcept;
    /// When the run under way passes its time limit; empty without a limit or a run.
    std::optional<std::chrono::steady_clock::time_point> deadline() const;

    /// Marks the span of one run. Only the outermost scope of nested ones (`Run` calling
    /// `Exec`) starts and ends the run, so a run's limits cover everything it does.
    class Scope {
    public:
        explicit Scope(RunControl& control);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        /// The run ends well: fails if it was interrupted or passed its time limit meanwhile
        /// (after its last check), so such a run never ends as a success. Only the outermost
        /// scope checks.
        void complete();

    private:
        RunControl& control_;
    };

private:
    enum Phase : std::uint8_t { kIdle, kRunning, kInterrupted };
    static_assert(std::atomic<Phase>::is_always_lock_free &&
                      std::atomic<std::uint64_t>::is_always_lock_free,
                  "interrupt() must be callable from a signal handler");

    /// With a time limit the clock is read once every this many lines: a line takes at least
    /// some hundred nanoseconds, so the limit is seen within a fraction of a millisecond of
    /// passing while the clock costs next to nothing per line.
    static constexpr std::uint64_t kLinesPerClockRead = 16;
    /// Inside a line the clock is read once every this many characters of work: even a
    /// character's work takes a fraction of a nanosecond, so the clock costs well under one
    /// percent of the work, and a limit is seen within some tens of microseconds of work.
    static constexpr std::int64_t kWorkPerClockRead = 16 * 1024;
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    void begin();
    void checkpoint();
    void inLineCheckpoint();
    void requireWithinLimits();
    void scheduleNextCheck();

    std::atomic<Phase> phase_{kIdle};
    int depth_ = 0;
    std::uint64_t lines_ = 0;
    // The count at which the next line checks the limits; 0 once the run is interrupted.
    // Written by `interrupt` too, so that the count alone notices an interrupt.
    std::atomic<std::uint64_t> nextCheck_{kNever};
    std::int64_t workLeft_ = kWorkPerClockRead;
    std::chrono::steady_clock::time_point deadline_;
    RunLimits limits_;
};

}  // namespace tandrel
