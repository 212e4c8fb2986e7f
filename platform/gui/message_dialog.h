// The desktop's message box and input box, laid out by the engine's own rules.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "platform/message_box_rules.h"

namespace tandrel {

/// A modal message box whose buttons stand in the order the style's set names them (never
/// the order a toolkit style would prefer), with the style's default button, icon and escape
/// rule. exec() returns the code of the button pressed (1 OK ... 7 No). Laid out as the
/// desktop's dialogs: the icon at the top left, the text beside it from the top, wrapped at a
/// readable width within the screen, scrolled inside the box when it is taller than the
/// screen; at least as wide as its title; no minimise or maximise button.
class MessageDialog : public QDialog {
public:
    MessageDialog(const QString& text, const QString& title, int style);

protected:
    /// Escape and the title bar's close button: the style's escape code, or nothing for the
    /// sets without Cancel or OK-only (Abort/Retry/Ignore, Yes/No).
    void reject() override;
    /// A button's first letter presses it, as in the terminal backend.
    void keyPressEvent(QKeyEvent* event) override;

private:
    MessageBoxStyle style_;
};

/// A modal input box: the prompt at the top, wrapped; OK (the default) and Cancel beside it;
/// one empty line of at most kMaxInputLength characters below.
class InputDialog : public QDialog {
public:
    InputDialog(const QString& prompt, const QString& title);
    /// The typed text after OK; the empty text after Cancel or Escape.
    QString answer() const;

private:
    QLineEdit* field_;
};

}  // namespace tandrel
