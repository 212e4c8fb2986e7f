// Parenthesis resolution: depth markers, innermost groups first.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Resolve(Text&) {
    throw Failure("Resolve is not available yet");
}

}  // namespace tandrel
