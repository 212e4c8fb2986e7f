// The formula evaluator: tokens, the joining pass and the operator sweeps.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::EvalEQ(const Text&) {
    throw Failure("EvalEQ is not available yet");
}

}  // namespace tandrel
