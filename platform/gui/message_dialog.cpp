// The desktop's message box and input box.
#include "platform/gui/message_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "platform/line_editor.h"

namespace tandrel {
namespace {

/// The side of the icon shown beside the text, in pixels.
constexpr int kIconSize = 32;

QStyle::StandardPixmap iconPixmap(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return QStyle::SP_MessageBoxCritical;
        case MessageIcon::Question: return QStyle::SP_MessageBoxQuestion;
        case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
        default: return QStyle::SP_MessageBoxInformation;
    }
}

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

MessageDialog::MessageDialog(const QString& text, const QString& title, int style)
    : style_(decodeStyle(style)) {
    setWindowTitle(title);
    setModal(true);
    if (style_.escapeCode == 0) setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* grid = new QGridLayout(this);
    if (style_.icon != MessageIcon::None) {
        auto* icon = new QLabel;
        icon->setObjectName("icon");
        icon->setProperty("iconName", QString::fromUtf8(iconName(style_.icon).data()));
        icon->setPixmap(this->style()->standardIcon(iconPixmap(style_.icon)).pixmap(kIconSize));
        grid->addWidget(icon, 0, 0, Qt::AlignTop);
    }
    auto* label = plainLabel(text);
    label->setObjectName("text");
    grid->addWidget(label, 0, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (std::size_t i = 0; i < style_.buttons.size(); ++i) {
        int code = style_.buttons[i];
        auto* button = new QPushButton("&" + QString::fromUtf8(buttonName(code).data()));
        button->setObjectName(QString::fromUtf8(buttonName(code).data()));
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        row->addWidget(button);
        if (i == style_.defaultIndex) {
            button->setDefault(true);
            button->setFocus();
        }
    }
    row->addStretch();
    grid->addLayout(row, 1, 0, 1, 2);
}

void MessageDialog::reject() {
    if (style_.escapeCode != 0) done(style_.escapeCode);
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    QString typed = event->text();
    bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plainKey && typed.size() == 1 && typed[0].isLetter()) {
        if (int code = codeForKey(style_, typed[0].unicode(), style_.defaultIndex); code != 0) {
            done(code);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

InputDialog::InputDialog(const QString& prompt, const QString& title) {
    setWindowTitle(title);
    setModal(true);
    auto* grid = new QGridLayout(this);
    auto* label = plainLabel(prompt);
    label->setObjectName("prompt");
    grid->addWidget(label, 0, 0);
    field_ = new QLineEdit;
    field_->setObjectName("answer");
    field_->setMaxLength(static_cast<int>(kMaxInputLength));
    grid->addWidget(field_, 1, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton("OK");
    ok->setObjectName("OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1);
    field_->setFocus();
}

QString InputDialog::answer() const {
    return result() == QDialog::Accepted ? field_->text() : QString();
}

}  // namespace tandrel
