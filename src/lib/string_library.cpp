// The String library: comparison, codes, substrings, length and search.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Execute_String(const Text&) {
    throw Failure("Execute_String is not available yet");
}

}  // namespace tandrel
