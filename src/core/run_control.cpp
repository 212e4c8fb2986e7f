// Host control of runs: the interrupt request, the start and end of a run, the limit checks.
#include "core/run_control.h"

#include <algorithm>
#include <string>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A duration as seconds with at most three decimals, such as "1 s" or "0.25 s".
std::string secondsText(milliseconds duration) {
    auto ms = duration.count();
    std::string text = std::to_string(ms / 1000);
    if (auto fraction = ms % 1000) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 3 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

// `now` plus `timeout`, kept within the clock's range (a timeout beyond it never expires).
steady_clock::time_point deadlineAfter(steady_clock::time_point now, milliseconds timeout) {
    auto room = std::chrono::duration_cast<milliseconds>(steady_clock::time_point::max() - now);
    return timeout < room ? now + timeout : steady_clock::time_point::max();
}

}  // namespace

bool RunControl::interrupt() noexcept {
    Phase expected = kRunning;
    if (phase_.compare_exchange_strong(expected, kInterrupted)) {
        nextCheck_.store(0);
        return true;
    }
    return expected == kInterrupted;
}

void RunControl::setLimits(const RunLimits& limits) {
    limits_ = limits;
    if (limits_.timeout) limits_.timeout = std::max(*limits_.timeout, milliseconds(0));
}

RunControl::Scope::Scope(RunControl& control) : control_(control) {
    if (control_.depth_++ == 0) control_.begin();
}

RunControl::Scope::~Scope() {
    if (--control_.depth_ == 0) control_.phase_.store(kIdle);
}

void RunControl::Scope::complete() {
    if (control_.depth_ == 1) control_.requireWithinLimits();
}

void RunControl::begin() {
    lines_ = 0;
    workLeft_ = kWorkPerClockRead;
    if (limits_.timeout) deadline_ = deadlineAfter(steady_clock::now(), *limits_.timeout);
    scheduleNextCheck();
    phase_.store(kRunning);
}

void RunControl::checkpoint() {
    if (limits_.maxSteps && lines_ > *limits_.maxSteps)
        throw Failure("step limit: the run executed more than " +
                      std::to_string(*limits_.maxSteps) + " lines");
    requireWithinLimits();
    scheduleNextCheck();
}

void RunControl::inLineCheckpoint() {
    workLeft_ = kWorkPerClockRead;
    if (phase_.load() != kIdle) requireWithinLimits();
}

void RunControl::check() {
    if (phase_.load() != kIdle) requireWithinLimits();
}

bool RunControl::shouldStop() const noexcept {
    const auto phase = phase_.load();
    if (phase == kIdle) return false;
    return phase == kInterrupted || (limits_.timeout && steady_clock::now() >= deadline_);
}

std::optional<steady_clock::time_point> RunControl::deadline() const {
    if (phase_.load() == kIdle || !limits_.timeout) return std::nullopt;
    return deadline_;
}

// The interrupt and the time limit; the step limit counts lines and is checked with them.
void RunControl::requireWithinLimits() {
    if (phase_.load() == kInterrupted) throw Failure("interrupted");
    if (limits_.timeout && steady_clock::now() >= deadline_)
        throw Failure("time limit: the run took longer than " + secondsText(*limits_.timeout));
}

// An interrupt that comes while the next check is written must not be overwritten: either it
// set the phase before the phase is read here, or its own write of 0 comes after this one.
void RunControl::scheduleNextCheck() {
    std::uint64_t next = kNever;
    if (limits_.maxSteps && *limits_.maxSteps < kNever) next = *limits_.maxSteps + 1;
    if (limits_.timeout) next = std::min(next, lines_ + kLinesPerClockRead);
    nextCheck_.store(next);
    if (phase_.load() == kInterrupted) nextCheck_.store(0);
}

}  // namespace tandrel
