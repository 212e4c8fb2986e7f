// The platform of an engine made through the C interface: callbacks, else the headless backend.
#include "callback_platform.h"

namespace tandrel {
namespace {

/// A script window whose actions go to the host's window callbacks; those left out are ignored.
class CallbackWindow : public ScriptWindow {
public:
    CallbackWindow(const tandrel_platform& callbacks, int number)
        : callbacks_(callbacks), number_(number) {}

    void show() override { notify(callbacks_.show_window); }
    void hide() override { notify(callbacks_.hide_window); }
    void setCaption(const Text& caption) override { notify(callbacks_.set_caption, caption); }
    void setWidth(double twips) override { notify(callbacks_.set_width, twips); }
    void setHeight(double twips) override { notify(callbacks_.set_height, twips); }
    void printLine(const Text& line) override { notify(callbacks_.print_line, line); }
    void addTextBox(const Text& name, int left, int top) override {
        // Tests the callback itself because a name with two positions fits none of the notify
        // overloads.
        if (callbacks_.add_text_box)
            callbacks_.add_text_box(callbacks_.user, number_, toUtf8(name).c_str(), left, top);
    }

private:
    // The overload is picked by the type of the callback. Each passes the host's `user` pointer
    // and the window number, by which one set of callbacks serves many windows.
    void notify(void (*callback)(void*, int)) {
        if (callback) callback(callbacks_.user, number_);
    }
    void notify(void (*callback)(void*, int, double), double twips) {
        if (callback) callback(callbacks_.user, number_, twips);
    }
    void notify(void (*callback)(void*, int, const char*), const Text& text) {
        // The UTF-8 text is a temporary that lasts until the callback returns, so the host must
        // copy what it wants to keep.
        if (callback) callback(callbacks_.user, number_, toUtf8(text).c_str());
    }

    // Refers to the copy held by CallbackPlatform, so a window must not outlive the platform that
    // created it.
    const tandrel_platform& callbacks_;
    int number_;
};

/// The text that `ask` puts in a reply.
template <class Ask>
Text replied(Ask ask) {
    // The reply lives only for this call, so the host must answer before its callback returns. A
    // host that sets nothing gives an empty text.
    tandrel_reply reply;
    ask(&reply);
    return fromUtf8(reply.text);
}

}  // namespace

HeadlessPlatform& CallbackPlatform::headless() {
    // Made once and then reused, so a host that supplies every callback never has one.
    if (!headless_) headless_ = std::make_unique<HeadlessPlatform>();
    return *headless_;
}

Text CallbackPlatform::answer(void (*callback)(void*, tandrel_reply*)) {
    // The callback must not be null; the callers test it first.
    return replied([&](tandrel_reply* reply) { callback(callbacks_.user, reply); });
}

int CallbackPlatform::messageBox(const Text& text, const Text& title, int style) {
    // The choice is made for each callback separately, so a host may supply this one and leave the
    // others to the headless backend.
    if (!callbacks_.message_box) return headless().messageBox(text, title, style);
    return callbacks_.message_box(callbacks_.user, toUtf8(text).c_str(), toUtf8(title).c_str(),
                                  style);
}

Text CallbackPlatform::inputBox(const Text& prompt, const Text& title) {
    if (!callbacks_.input_box) return headless().inputBox(prompt, title);
    return replied([&](tandrel_reply* reply) {
        callbacks_.input_box(callbacks_.user, toUtf8(prompt).c_str(), toUtf8(title).c_str(), reply);
    });
}

std::unique_ptr<ScriptWindow> CallbackPlatform::createWindow(int number) {
    // This callback decides for the whole window: without it the headless window is used, and the
    // host's other window callbacks are not called for it even if set.
    if (!callbacks_.create_window) return headless().createWindow(number);
    // The host hears of the number before the window object exists, and so before any action on
    // it.
    callbacks_.create_window(callbacks_.user, number);
    return std::make_unique<CallbackWindow>(callbacks_, number);
}

Text CallbackPlatform::setting(const Text& application, const Text& section, const Text& key,
                               const Text& fallback) {
    if (!callbacks_.setting) return headless().setting(application, section, key, fallback);
    // `fallback` is only passed along. A host that has no such setting must reply with it, or the
    // result is an empty text.
    return replied([&](tandrel_reply* reply) {
        callbacks_.setting(callbacks_.user, toUtf8(application).c_str(), toUtf8(section).c_str(),
                           toUtf8(key).c_str(), toUtf8(fallback).c_str(), reply);
    });
}

Text CallbackPlatform::currentDate() {
    if (!callbacks_.current_date) return headless().currentDate();
    return answer(callbacks_.current_date);
}

Text CallbackPlatform::currentTime() {
    if (!callbacks_.current_time) return headless().currentTime();
    return answer(callbacks_.current_time);
}

NumberFormat CallbackPlatform::numberFormat() {
    if (!callbacks_.number_format) return headless().numberFormat();
    NumberFormat defaults;
    // Filled with the defaults beforehand, so a host may change just the decimal separator and
    // leave the other fields alone.
    tandrel_number_format format{defaults.decimalSeparator, defaults.thousandsSeparator,
                                 static_cast<tandrel_bool>(defaults.leadingZero ? -1 : 0)};
    callbacks_.number_format(callbacks_.user, &format);
    return {static_cast<char16_t>(format.decimal_separator),
            static_cast<char16_t>(format.thousands_separator), format.leading_zero != 0};
}

std::filesystem::path CallbackPlatform::applicationDir() {
    if (!callbacks_.application_dir) return headless().applicationDir();
    // A host that does not reply gives an empty path, not the headless folder.
    return toUtf8(answer(callbacks_.application_dir));
}

std::filesystem::path CallbackPlatform::executablePath() {
    if (!callbacks_.executable_path) return headless().executablePath();
    return toUtf8(answer(callbacks_.executable_path));
}

std::filesystem::path CallbackPlatform::userDataDir() {
    if (!callbacks_.user_data_dir) return headless().userDataDir();
    return toUtf8(answer(callbacks_.user_data_dir));
}

}  // namespace tandrel
