// Include expansion: the joined script.
#include "tandrel/engine.h"

namespace tandrel {

void MainT::Join(const Text&, const Text&) {
    throw Failure("Join is not available yet");
}

}  // namespace tandrel
