// The property store and the substitution of marked property references.
#include "tandrel/engine.h"

namespace tandrel {

void MainT::set_prp(const Text&, const Text&) {
    throw Failure("set_prp is not available yet");
}

Value MainT::get_prp(const Text&) {
    throw Failure("get_prp is not available yet");
}

Value MainT::EvalProp(const Text&) {
    throw Failure("EvalProp is not available yet");
}

}  // namespace tandrel
