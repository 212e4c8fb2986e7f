// Expansion of marked library calls and the splitting of argument lists.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::EvalFunc(const Text&) {
    throw Failure("EvalFunc is not available yet");
}

int16_t MainT::get_args(const Text&, ArgList&) {
    throw Failure("get_args is not available yet");
}

}  // namespace tandrel
