// The precompiler pipeline and Run.
#include "tandrel/engine.h"

namespace tandrel {

bool MainT::PreCompiler(const Text&, const Text&) {
    throw Failure("PreCompiler is not available yet");
}

void MainT::Run(const Text&) {
    throw Failure("Run is not available yet");
}

}  // namespace tandrel
