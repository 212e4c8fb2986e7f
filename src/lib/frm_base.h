// The script window class: one numbered window of a script, drawn through the platform.
#pragma once

#include <memory>

#include "tandrel/platform.h"
#include "tandrel/value.h"

namespace tandrel {

class frmBase {
public:
    /// Creates the platform window for window number `number`: loaded, not shown, captioned
    /// "Form1", with a client area of 4680 x 3195 twips.
    frmBase(Platform& platform, int number);

    /// Shows the window modelessly (again, when it is shown already).
    void show();
    /// Hides the window; it keeps its caption and print position.
    void hide();
    /// The caption as last set ("Form1" at creation).
    const Text& caption() const { return caption_; }
    void setCaption(const Text& caption);
    /// Sets the outer width, in twips.
    void setWidth(double twips);
    /// Sets the outer height, in twips.
    void setHeight(double twips);
    /// Writes `line` at the print position and moves that position to the next line.
    void print(const Text& line);
    /// Adds the visible text box "Text1" at (20, 20) twips; ignores its arguments. A second
    /// call is a run-time failure, because a control of that name exists already.
    void CriaControle(const Text& Tipo, const Text& nome, int esq, int topo, const Text& acao);

private:
    std::unique_ptr<ScriptWindow> window_;
    int number_;
    Text caption_;
    bool hasTextBox_ = false;
};

}  // namespace tandrel
