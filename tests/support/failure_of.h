// The failure text of any action, for tests that compare it with a table.
#pragma once

#include <string>

#include "tandrel/failure.h"

namespace tandrel::testing {

/// The description of the `Failure` that `action` ends with; empty when it ends normally.
template <typename Action>
std::string failureOf(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return {};
}

}  // namespace tandrel::testing
