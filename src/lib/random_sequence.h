// The pseudo-random sequence behind "Numeric.rnd(": fixed start, restartable, process-wide.
#pragma once

#include <cstdint>

namespace tandrel {

/// A 24-bit linear congruential sequence of single-precision numbers in [0, 1). It never
/// reads the clock: every process starts from the same state and yields the same numbers.
class RandomSequence {
public:
    /// The next number of the sequence.
    float next();
    /// Restarts from a state derived from `seed` and gives the first number of that
    /// sequence, so the same seed always gives the same number.
    float restart(float seed);
    /// The number given most recently (before any, the value of the starting state).
    float last() const { return last_; }

private:
    /// The starting state of every process.
    static constexpr uint32_t kStartState = 0x50000;
    static constexpr float valueOf(uint32_t state) {
        return static_cast<float>(state) / static_cast<float>(kModulus);
    }
    /// 2^24 states; values are state / 2^24, exact in single precision and below 1.
    static constexpr uint32_t kModulus = 1u << 24;

    uint32_t state_ = kStartState;
    float last_ = valueOf(kStartState);
};

/// The one sequence all engines of the process draw from.
RandomSequence& processRandomSequence();

}  // namespace tandrel
