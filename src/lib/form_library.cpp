// The Form and Printer libraries and the window effect of "Form." properties.
#include "lib/window_properties.h"
#include "tandrel/engine.h"

namespace tandrel {

Value MainT::Execute_Form(const Text&, int16_t) {
    throw Failure("Execute_Form is not available yet");
}

Value MainT::Execute_Printer(const Text&) {
    throw Failure("Execute_Printer is not available yet");
}

void applyWindowProperty(MainT&, const Text&, const Text&) {
    throw Failure("applyWindowProperty is not available yet");
}

}  // namespace tandrel
