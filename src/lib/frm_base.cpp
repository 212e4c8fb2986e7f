// The script window class.
#include "lib/frm_base.h"

#include <string>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// The caption of a new window.
constexpr char16_t kNewCaption[] = u"Form1";
/// The one control `CriaControle` adds, and where (twips from the top-left corner).
constexpr char16_t kTextBoxName[] = u"Text1";
constexpr int kTextBoxPosition = 20;

}  // namespace

frmBase::frmBase(Platform& platform, int number)
    : window_(platform.createWindow(number)), number_(number), caption_(kNewCaption) {
    if (!window_) throw Failure("Cannot create script window " + std::to_string(number));
}

void frmBase::show() { window_->show(); }

void frmBase::hide() { window_->hide(); }

void frmBase::setCaption(const Text& caption) {
    window_->setCaption(caption);
    caption_ = caption;
}

void frmBase::setWidth(double twips) { window_->setWidth(twips); }

void frmBase::setHeight(double twips) { window_->setHeight(twips); }

void frmBase::print(const Text& line) { window_->printLine(line); }

void frmBase::CriaControle(const Text&, const Text&, int, int, const Text&) {
    if (hasTextBox_)
        throw Failure("Script window " + std::to_string(number_) +
                      " already has a control named 'Text1'");
    window_->addTextBox(kTextBoxName, kTextBoxPosition, kTextBoxPosition);
    hasTextBox_ = true;
}

}  // namespace tandrel
