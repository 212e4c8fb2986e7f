// The desktop's message box and input box, laid out as the desktop's own dialogs are.
#include "platform/gui/message_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <climits>

#include "platform/line_editor.h"

namespace tandrel {
namespace {

/// The side of the icon shown beside the text, in pixels.
constexpr int kIconSize = 32;
/// Texts wrap at about this many average characters: the width of a comfortable paragraph,
/// as the desktop's own dialogs keep theirs.
constexpr int kReadableLineChars = 60;
/// An input box's prompt column is at least this many average characters wide, so that the
/// field below a short prompt leaves room to type.
constexpr int kInputLineChars = 30;
/// Room kept for the window manager's frame on each side of a box, in pixels: the frame is
/// known only once the box is shown, and the box must fit the screen before that.
constexpr int kFrameAllowance = 8;
/// Room the title bar needs besides the title (the window's icon and close button), in
/// line heights of the box's font.
constexpr int kTitleBarAllowanceLines = 6;

QStyle::StandardPixmap iconPixmap(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return QStyle::SP_MessageBoxCritical;
        case MessageIcon::Question: return QStyle::SP_MessageBoxQuestion;
        case MessageIcon::Warning: return QStyle::SP_MessageBoxWarning;
        default: return QStyle::SP_MessageBoxInformation;
    }
}

/// A label of plain text, wrapped, left-aligned from the top, that a screen reader reads.
QLabel* wrappedLabel(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAccessibleName(text);
    return label;
}

/// The screen area a new box may use: the active window's screen, else the primary one.
QRect availableArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

/// The width a label of `text` takes when wrapped at the readable width, or at `widest`
/// pixels when that is less.
int wrappedWidth(const QLabel& label, const QString& text, int widest) {
    QFontMetrics metrics = label.fontMetrics();
    int readable = std::min(kReadableLineChars * metrics.averageCharWidth(), widest);
    QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(readable, 1), INT_MAX / 2),
                                        Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    return std::max(1, std::min(bounds.width(), readable));
}

/// The window flags of a box: a dialog with a title and, when `closable`, a close button;
/// never minimise or maximise buttons.
Qt::WindowFlags dialogFlags(bool closable) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (closable) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

MessageDialog::MessageDialog(const QString& text, const QString& title, int style)
    : style_(decodeStyle(style)) {
    setWindowFlags(dialogFlags(style_.escapeCode != 0));
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(text);
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    int iconColumnWidth = 0;
    if (style_.icon != MessageIcon::None) {
        auto* icon = new QLabel;
        icon->setObjectName("icon");
        QString name = QString::fromUtf8(iconName(style_.icon).data());
        icon->setProperty("iconName", name);
        icon->setAccessibleName(name);
        icon->setPixmap(this->style()->standardIcon(iconPixmap(style_.icon)).pixmap(kIconSize));
        icon->setFixedSize(kIconSize, kIconSize);
        grid->addWidget(icon, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        iconColumnWidth = kIconSize + grid->horizontalSpacing();
    }
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (std::size_t i = 0; i < style_.buttons.size(); ++i) {
        int code = style_.buttons[i];
        QString name = QString::fromUtf8(buttonName(code).data());
        auto* button = new QPushButton("&" + name);
        button->setObjectName(name);
        button->setAccessibleName(name);
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        row->addWidget(button);
        if (i == style_.defaultIndex) {
            button->setDefault(true);
            button->setFocus();
        }
    }
    row->addStretch();
    grid->addLayout(row, 1, 0, 1, 2);

    QRect area = availableArea();
    QMargins margins = grid->contentsMargins();
    int chromeWidth = margins.left() + margins.right() + iconColumnWidth + 2 * kFrameAllowance;
    auto* label = wrappedLabel(text, "text");
    int textWidth = wrappedWidth(*label, text, area.width() - chromeWidth);
    // The box is at least as wide as its title bar needs to show the title.
    QFontMetrics metrics = fontMetrics();
    int titleWidth = metrics.horizontalAdvance(title) + kTitleBarAllowanceLines * metrics.height();
    textWidth = std::max(textWidth, std::min(titleWidth, area.width()) - chromeWidth);
    label->setFixedWidth(textWidth);
    label->setFixedHeight(label->heightForWidth(textWidth));

    // A text taller than the screen allows scrolls inside the box.
    int buttonsHeight = row->sizeHint().height();
    int tallest = area.height() - margins.top() - margins.bottom() - grid->verticalSpacing() -
                  buttonsHeight - 2 * kFrameAllowance - metrics.height() * 2;
    if (label->height() <= tallest) {
        grid->addWidget(label, 0, 1, Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    auto* scroller = new QScrollArea;
    scroller->setObjectName("scroller");
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    int barWidth = scroller->verticalScrollBar()->sizeHint().width();
    textWidth = std::max(1, textWidth - barWidth);
    label->setFixedWidth(textWidth);
    label->setFixedHeight(label->heightForWidth(textWidth));
    scroller->setWidget(label);
    scroller->setFixedSize(textWidth + barWidth, std::max(tallest, 1));
    grid->addWidget(scroller, 0, 1, Qt::AlignLeft | Qt::AlignTop);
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
    setWindowFlags(dialogFlags(true));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    auto* ok = new QPushButton("OK");
    ok->setObjectName("OK");
    ok->setAccessibleName("OK");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("Cancel");
    cancel->setAccessibleName("Cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1);

    QMargins margins = grid->contentsMargins();
    int chromeWidth = margins.left() + margins.right() + grid->horizontalSpacing() +
                      buttons->sizeHint().width() + 2 * kFrameAllowance;
    auto* label = wrappedLabel(prompt, "prompt");
    int promptWidth = wrappedWidth(*label, prompt, availableArea().width() - chromeWidth);
    promptWidth = std::max(promptWidth, kInputLineChars * label->fontMetrics().averageCharWidth());
    label->setFixedWidth(promptWidth);
    label->setFixedHeight(label->heightForWidth(promptWidth));
    grid->addWidget(label, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    field_ = new QLineEdit;
    field_->setObjectName("answer");
    field_->setAccessibleName(prompt);
    field_->setMaxLength(static_cast<int>(kMaxInputLength));
    grid->addWidget(field_, 1, 0, 1, 2);
    field_->setFocus();
}

QString InputDialog::answer() const {
    return result() == QDialog::Accepted ? field_->text() : QString();
}

}  // namespace tandrel
