// The script window class: one numbered window of a script, drawn through the platform.
#pragma once

#include <memory>

#include "tandrel/platform.h"
#include "tandrel/value.h"

namespace tandrel {

class frmBase {
public:
    /// Creates the platform window for window number `number`, hidden, captioned "Form1".
    frmBase(Platform& platform, int number);

    void show();
    void hide();
    const Text& caption() const { return caption_; }
    void setCaption(const Text& caption);
    void setWidth(double twips);
    void setHeight(double twips);
    void print(const Text& line);
    /// Adds the text box "Text1" at (20, 20); ignores its arguments. A second call fails,
    /// because a control of that name exists already.
    void CriaControle(const Text& Tipo, const Text& nome, int esq, int topo, const Text& acao);

private:
    std::unique_ptr<ScriptWindow> window_;
    Text caption_;
    bool hasTextBox_ = false;
};

}  // namespace tandrel
