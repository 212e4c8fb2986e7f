// The statement executor: the line tests and the if and while blocks.
#include "tandrel/engine.h"

namespace tandrel {

void MainT::Exec(LineList&, bool) {
    throw Failure("Exec is not available yet");
}

}  // namespace tandrel
