// The one exception type of the engine: a run-time failure with its description.
#pragma once

#include <stdexcept>
#include <string>

namespace tandrel {

/// A run-time failure: a fault of a basic operation (a text that is not a number, an index
/// outside a list, a 16-bit overflow, a file that cannot be opened). It ends the engine call
/// in progress and everything under way around it; what was changed before stays changed.
/// Only the formula evaluator catches it. The description is UTF-8.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tandrel
