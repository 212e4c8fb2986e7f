// A script window on the desktop.
#include "platform/gui/form_window.h"

#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "platform/gui/twips.h"

namespace tandrel {

FormWindow::FormWindow(std::function<void()> visibilityChanged)
    : visibilityChanged_(std::move(visibilityChanged)) {
    setWindowTitle("Form1");
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    resize(pixelsX(kClientWidthTwips), pixelsY(kClientHeightTwips));
}

int FormWindow::pixelsX(double twips) const {
    return twipsToPixels(twips, screen()->logicalDotsPerInchX());
}

int FormWindow::pixelsY(double twips) const {
    return twipsToPixels(twips, screen()->logicalDotsPerInchY());
}

void FormWindow::printLine(const QString& line) {
    if (lines_.size() < kMaxKeptLines) lines_.append(line);
    ++printed_;
    update();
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
    QSize frame = frameGeometry().size() - size();
    int width = outerWidth_ ? pixelsX(*outerWidth_) - frame.width() : this->width();
    int height = outerHeight_ ? pixelsY(*outerHeight_) - frame.height() : this->height();
    resize(std::max(width, 1), std::max(height, 1));
}

void FormWindow::addTextBox(const QString& name, int left, int top) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->move(pixelsX(left), pixelsY(top));
    box->show();
}

void FormWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    QFontMetrics metrics(font());
    int baseline = metrics.ascent();
    for (const QString& line : lines_) {
        if (baseline - metrics.ascent() > height()) break;
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
    }
}

void FormWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (outerWidth_ || outerHeight_) QTimer::singleShot(0, this, [this] { applyOuterSize(); });
    visibilityChanged_();
}

void FormWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    visibilityChanged_();
}

}  // namespace tandrel
