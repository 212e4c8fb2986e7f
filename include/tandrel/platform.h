// The platform interface: the engine's only way to dialogs, windows, settings, clock and locations.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "tandrel/value.h"

namespace tandrel {

/// One script window on the screen. Sizes are in twips (1/1440 inch).
class ScriptWindow {
public:
    virtual ~ScriptWindow() = default;
    /// Shows the window without making it modal.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setCaption(const Text& caption) = 0;
    /// Sets the outer width, in twips.
    virtual void setWidth(double twips) = 0;
    /// Sets the outer height, in twips.
    virtual void setHeight(double twips) = 0;
    /// Draws `line` at the print position and moves that position to the next line.
    virtual void printLine(const Text& line) = 0;
    /// Adds a visible single-line text box named `name` at (`left`, `top`) twips.
    virtual void addTextBox(const Text& name, int left, int top) = 0;
};

/// How the user's locale writes numbers.
struct NumberFormat {
    char16_t decimalSeparator = u'.';
    /// The thousands separator; 0 when digits are not grouped.
    char16_t thousandsSeparator = 0;
    /// Whether a magnitude below 1 is written with a "0" before the separator ("0.5" or ".5").
    bool leadingZero = true;
};

/// What the engine needs from the machine it runs on. A host gives one to each engine it
/// creates and keeps it alive as long as the engine.
class Platform {
public:
    virtual ~Platform() = default;

    /// Shows a modal message box and waits for it to close.
    /// `style` is the sum of the button set (0-5), the icon (16, 32, 48, 64) and the default
    /// button (0, 256, 512). `title` is the title actually shown. Returns the button code
    /// (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
    virtual int messageBox(const Text& text, const Text& title, int style) = 0;
    /// Shows one of the engine's own error boxes: a fault the engine reports and then goes
    /// past (an OK button; `style` holds the icon). By default a message box like any other;
    /// a backend may show it apart from the boxes a script asks for.
    virtual void errorBox(const Text& text, const Text& title, int style) {
        messageBox(text, title, style);
    }
    /// Shows a modal input box with an empty field; returns the typed text (empty on cancel).
    virtual Text inputBox(const Text& prompt, const Text& title) = 0;
    /// Creates a hidden window numbered `number` with the caption "Form1" and a client area of
    /// 4680 x 3195 twips.
    virtual std::unique_ptr<ScriptWindow> createWindow(int number) = 0;
    /// Waits until the person has closed every window still shown (no-op where none can be).
    virtual void waitForWindows() {}

    /// Reads a per-user setting; `fallback` when it is missing.
    virtual Text setting(const Text& application, const Text& section, const Text& key,
                         const Text& fallback) = 0;
    /// The current date in the user's short date format.
    virtual Text currentDate() = 0;
    /// The current time of day, with seconds, in the user's time format.
    virtual Text currentTime() = 0;
    /// How the user's locale writes numbers.
    virtual NumberFormat numberFormat() = 0;

    /// The directory of the running executable.
    virtual std::filesystem::path applicationDir() = 0;
    /// The running executable's own file.
    virtual std::filesystem::path executablePath() = 0;
    /// A per-user directory for intermediate files when the application directory cannot be
    /// written to.
    virtual std::filesystem::path userDataDir() = 0;
};

}  // namespace tandrel
