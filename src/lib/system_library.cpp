// The System library: date, time, file deletion, message and input boxes.
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Execute_System(const Text&) {
    throw Failure("Execute_System is not available yet");
}

}  // namespace tandrel
