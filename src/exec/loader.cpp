// Loading compiled scripts into line lists, and the list operations.
#include "tandrel/engine.h"

namespace tandrel {

void MainT::SplitFile(const Text&, LineList&) {
    throw Failure("SplitFile is not available yet");
}

void MainT::RunC(const Text&) {
    throw Failure("RunC is not available yet");
}

void MainT::AAdd(const Text&, LineList&) {
    throw Failure("AAdd is not available yet");
}

void MainT::AClear(LineList&) {
    throw Failure("AClear is not available yet");
}

void MainT::DelCollection(ArgList&) {
    throw Failure("DelCollection is not available yet");
}

}  // namespace tandrel
