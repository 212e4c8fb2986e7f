// Literal-safe search and replace on one line of script text.
#include "tandrel/engine.h"

namespace tandrel {

bool MainT::InStr2(const Text&, const Text&) {
    throw Failure("InStr2 is not available yet");
}

Text MainT::Replace2(const Text&, const Text&, const Text&, int16_t, int16_t) {
    throw Failure("Replace2 is not available yet");
}

Value MainT::Replace3(const Text&, const Text&, const Text&) {
    throw Failure("Replace3 is not available yet");
}

Value MainT::CountChar(Text&, Text&) {
    throw Failure("CountChar is not available yet");
}

}  // namespace tandrel
