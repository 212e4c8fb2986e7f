// The random sequence: fixed start, restarts, repeats and the range of its numbers.
#include "lib/random_sequence.h"

#include <gtest/gtest.h>

#include <set>

namespace tandrel {
namespace {

// Pins the number sequence by comparing separate instances with each other, since equal call
// histories have to give equal floats.
TEST(RandomSequence, EveryNewSequenceYieldsTheSameNumbers) {
    RandomSequence a, b;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(RandomSequence, NumbersStayInTheUnitRangeAndVary) {
    RandomSequence sequence;
    std::set<float> seen;
    for (int i = 0; i < 100000; ++i) {
        float v = sequence.next();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        seen.insert(v);
    }
    // The set drops duplicates, so this size holds only if no value came up twice in the 100000
    // draws.
    EXPECT_EQ(seen.size(), 100000u);
}

TEST(RandomSequence, RestartDependsOnTheSeedOnly) {
    RandomSequence a, b;
    // Moves a one number ahead of b, so equal results show that restart discards the earlier
    // position.
    a.next();
    float first = a.restart(-1.0f);
    float second = a.next();
    EXPECT_EQ(b.restart(-1.0f), first);
    EXPECT_EQ(b.next(), second);
    EXPECT_NE(b.restart(-2.0f), first);
}

TEST(RandomSequence, LastRepeatsTheNumberGivenMostRecently) {
    RandomSequence sequence;
    float v = sequence.next();
    EXPECT_EQ(sequence.last(), v);
    EXPECT_EQ(sequence.last(), v);
    EXPECT_NE(sequence.next(), v);
}

}  // namespace
}  // namespace tandrel
