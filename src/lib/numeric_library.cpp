// The Numeric library: random numbers, square roots and number-to-text.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Execute_Numeric(const Text&) {
    throw Failure("Execute_Numeric is not available yet");
}

}  // namespace tandrel
