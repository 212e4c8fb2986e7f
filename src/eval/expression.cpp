// The expression front end: expansion, variable substitution, stretches and "&" joining.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Eval2(const Text&) {
    throw Failure("Eval2 is not available yet");
}

Text MainT::FormatEval(const Text&) {
    throw Failure("FormatEval is not available yet");
}

}  // namespace tandrel
