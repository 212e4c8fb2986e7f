// The script window class.
#include "lib/frm_base.h"
#include "tandrel/failure.h"
#include "tandrel/engine.h"

namespace tandrel {

frmBase::frmBase(Platform&, int) {
    throw Failure("frmBase is not available yet");
}

void frmBase::show() {
    throw Failure("show is not available yet");
}

void frmBase::hide() {
    throw Failure("hide is not available yet");
}

void frmBase::setCaption(const Text&) {
    throw Failure("setCaption is not available yet");
}

void frmBase::setWidth(double) {
    throw Failure("setWidth is not available yet");
}

void frmBase::setHeight(double) {
    throw Failure("setHeight is not available yet");
}

void frmBase::print(const Text&) {
    throw Failure("print is not available yet");
}

void frmBase::CriaControle(const Text&, const Text&, int, int, const Text&) {
    throw Failure("CriaControle is not available yet");
}

}  // namespace tandrel
