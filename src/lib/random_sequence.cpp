// The process-wide pseudo-random sequence of "Numeric.rnd(".
#include "lib/random_sequence.h"

#include <bit>

namespace tandrel {
namespace {

// Multiplier and increment of the generator: the increment is odd and the multiplier is
// 1 modulo 4, so the sequence runs through all 2^24 states before it repeats.
constexpr uint32_t kMultiplier = 1140671485u;
constexpr uint32_t kIncrement = 12820163u;

}  // namespace

float RandomSequence::next() {
    state_ = (state_ * kMultiplier + kIncrement) % kModulus;
    last_ = valueOf(state_);
    return last_;
}

float RandomSequence::restart(float seed) {
    // The seed's bit pattern, folded into 24 bits, is the new state.
    uint32_t bits = std::bit_cast<uint32_t>(seed);
    state_ = ((bits & (kModulus - 1)) ^ (bits >> 24)) % kModulus;
    return next();
}

RandomSequence& processRandomSequence() {
    static RandomSequence sequence;
    return sequence;
}

}  // namespace tandrel
