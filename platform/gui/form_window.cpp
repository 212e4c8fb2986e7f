// A script window on the desktop.
#include "platform/gui/form_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "platform/gui/twips.h"

namespace tandrel {

// Keeps the printed lines of a script window and repaints them, shifted by two scroll bars that
// are plain child widgets. Printing or resizing recomputes the bars' ranges, and moving a bar only
// asks for a repaint, which reads the bars' values as pixel offsets. Sizes arrive in twips and are
// converted with the current screen's resolution. Outer sizes are remembered and applied again
// after each show, and the first show also moves the window off others. Show and hide events end
// by calling the owner's callback.
FormWindow::FormWindow(std::function<void()> visibilityChanged)
    : visibilityChanged_(std::move(visibilityChanged)),
      vertical_(new QScrollBar(Qt::Vertical, this)),
      horizontal_(new QScrollBar(Qt::Horizontal, this)) {
    setWindowTitle("Form1");
    setAccessibleName("Form1");
    for (QScrollBar* bar : {vertical_, horizontal_}) {
        // An explicit hide keeps the bars from appearing along with the window when it is first
        // shown.
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    }
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    // At 96 dots per inch, 4680 x 3195 twips are 312 x 213 pixels (1440 twips to the inch).
    resize(pixelsX(kClientWidthTwips), pixelsY(kClientHeightTwips));
}

int FormWindow::pixelsX(double twips) const {
    return twipsToPixels(twips, screen()->logicalDotsPerInchX());
}

int FormWindow::pixelsY(double twips) const {
    return twipsToPixels(twips, screen()->logicalDotsPerInchY());
}

int FormWindow::textMargin() const {
    return style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
}

void FormWindow::printLine(const QString& line) {
    // Past the limit, lines neither lengthen the scroll range nor widen it; only the print
    // position still advances.
    if (lines_.size() < kMaxKeptLines) {
        lines_.append(line);
        widestLine_ = std::max(widestLine_, QFontMetrics(font()).horizontalAdvance(line));
    }
    ++printed_;
    updateScrollBars();
    update();
}

void FormWindow::updateScrollBars() {
    QFontMetrics metrics(font());
    int contentWidth = 2 * textMargin() + widestLine_;
    int contentHeight = static_cast<int>(lines_.size()) * metrics.lineSpacing();
    int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Each bar takes room from the other's direction, so it may call for the other.
    bool needVertical = contentHeight > height();
    bool needHorizontal = contentWidth > width() - (needVertical ? extent : 0);
    // The second check catches a bar called for by the other. With a 300 x 200 window, bars of 15
    // and content of 310 x 190, only the width overflows at first; the horizontal bar then leaves
    // 185 pixels of height, so the vertical one is needed too. No third check is needed, because a
    // vertical bar added here implies a horizontal one already present.
    needVertical = contentHeight > height() - (needHorizontal ? extent : 0);
    int viewWidth = width() - (needVertical ? extent : 0);
    int viewHeight = height() - (needHorizontal ? extent : 0);
    vertical_->setGeometry(viewWidth, 0, extent, viewHeight);
    // The range ends where the last line touches the bottom of the view; content that fits gives
    // 0, which also returns the view to the top.
    vertical_->setRange(0, std::max(0, contentHeight - viewHeight));
    vertical_->setPageStep(std::max(1, viewHeight));
    vertical_->setSingleStep(metrics.lineSpacing());
    vertical_->setVisible(needVertical);
    horizontal_->setGeometry(0, viewHeight, viewWidth, extent);
    horizontal_->setRange(0, std::max(0, contentWidth - viewWidth));
    horizontal_->setPageStep(std::max(1, viewWidth));
    horizontal_->setSingleStep(metrics.averageCharWidth());
    horizontal_->setVisible(needHorizontal);
}

void FormWindow::setOuterWidth(double twips) {
    outerWidth_ = twips;
    applyOuterSize();
}

void FormWindow::setOuterHeight(double twips) {
    outerHeight_ = twips;
    applyOuterSize();
}

void FormWindow::applyOuterSize() {
    // Before the window is shown the frame usually measures zero, so the result is provisional
    // until showEvent repeats it. A dimension never asked for keeps its present size, and the
    // minimum of 1 covers a request smaller than the frame.
    QSize frame = frameGeometry().size() - size();
    int width = outerWidth_ ? pixelsX(*outerWidth_) - frame.width() : this->width();
    int height = outerHeight_ ? pixelsY(*outerHeight_) - frame.height() : this->height();
    resize(std::max(width, 1), std::max(height, 1));
}

void FormWindow::addTextBox(const QString& name, int left, int top) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->move(pixelsX(left), pixelsY(top));
    // A child added to a window already on screen stays hidden until shown explicitly. The window
    // owns the box as its parent.
    box->show();
}

void FormWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    QFontMetrics metrics(font());
    int spacing = metrics.lineSpacing();
    qsizetype first = vertical_->value() / spacing;
    int baseline = static_cast<int>(first) * spacing - vertical_->value() + metrics.ascent();
    int left = textMargin() - horizontal_->value();
    for (qsizetype i = first; i < lines_.size(); ++i) {
        if (baseline - metrics.ascent() > height()) break;
        painter.drawText(left, baseline, lines_[i]);
        baseline += spacing;
    }
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateScrollBars();
}

void FormWindow::wheelEvent(QWheelEvent* event) {
    // A purely sideways movement goes to the horizontal bar; any vertical part sends the event to
    // the vertical one.
    QScrollBar* bar = event->angleDelta().y() != 0 ? vertical_ : horizontal_;
    if (bar->isVisible()) QApplication::sendEvent(bar, event);
}

void FormWindow::cascadeOffOthers() {
    int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    QList<QPoint> taken;
    // The cast leaves message and input boxes out, so only other script windows push this one
    // along.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != this && widget->isVisible() && dynamic_cast<FormWindow*>(widget))
            taken.append(widget->frameGeometry().topLeft());
    QPoint corner = frameGeometry().topLeft();
    QRect area = screen()->availableGeometry();
    // As many tries as windows: among that many steps one corner is free.
    for (qsizetype tries = 0; tries <= taken.size() && taken.contains(corner); ++tries) {
        // With a step of 24 and a window at (100, 100), the next corner tried is (124, 124).
        corner += QPoint(step, step);
        // Past the screen's lower right the cascade starts again at its top left.
        if (!area.contains(corner + QPoint(step, step))) corner = area.topLeft();
    }
    if (corner == frameGeometry().topLeft()) return;
    move(corner);
}

void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        // Set once, so a window hidden and shown again stays where the user left it.
        placed_ = true;
        // Deferred to the event loop so that the window system can place and frame the window
        // first. Passing `this` as context drops the call if the window is deleted before then.
        QTimer::singleShot(0, this, [this] { cascadeOffOthers(); });
    }
    if (outerWidth_ || outerHeight_) QTimer::singleShot(0, this, [this] { applyOuterSize(); });
    visibilityChanged_();
}

void FormWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    visibilityChanged_();
}

}  // namespace tandrel
