// A script window on the desktop: caption, size in twips, printed lines and the text box.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollBar;

namespace tandrel {

/// The most printed lines a window keeps for redrawing. Lines further down stand below any
/// window a screen can show (10000 lines of the smallest font are over 50000 pixels), so they
/// move the print position but are not kept.
constexpr qsizetype kMaxKeptLines = 10000;

/// The client area of a new script window, in twips.
constexpr double kClientWidthTwips = 4680;
constexpr double kClientHeightTwips = 3195;

/// A top-level window, hidden at first, captioned "Form1", with a client area of 4680 x 3195
/// twips at the screen's logical resolution. Printed lines are kept and drawn again whenever
/// the window is uncovered, from the style's margin; scroll bars appear when they do not fit.
/// A window that would open exactly over another (no window manager placed it) is moved down
/// and right by a title bar's height, as a cascade. Closing it only hides it: the engine
/// never destroys a window.
class FormWindow : public QWidget {
public:
    /// `visibilityChanged` runs on every show and hide.
    explicit FormWindow(std::function<void()> visibilityChanged);

    /// Draws `line` at the print position, in the default font, and moves the position to
    /// the next line.
    void printLine(const QString& line);
    /// Sets the outer width (frame included), in twips.
    void setOuterWidth(double twips);
    /// Sets the outer height (frame included), in twips.
    void setOuterHeight(double twips);
    /// Adds a visible single-line text box named `name` at (`left`, `top`) twips.
    void addTextBox(const QString& name, int left, int top);

    /// The lines kept for drawing, top first.
    const QStringList& lines() const { return lines_; }
    /// The number of lines printed so far (the print position, counted in lines).
    qsizetype printedLines() const { return printed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int pixelsX(double twips) const;
    int pixelsY(double twips) const;
    /// Applies the outer size asked for; the frame is known only once the window is shown,
    /// so this runs again then.
    void applyOuterSize();
    /// The left margin of printed lines: the style's layout margin.
    int textMargin() const;
    /// Shows, places and sets the range of the scroll bars for the lines and the window's size.
    void updateScrollBars();
    /// Moves the window off the top-left corner of any other shown script window.
    void cascadeOffOthers();

    std::function<void()> visibilityChanged_;
    QStringList lines_;
    qsizetype printed_ = 0;
    int widestLine_ = 0;
    bool placed_ = false;
    QScrollBar* vertical_;
    QScrollBar* horizontal_;
    std::optional<double> outerWidth_;
    std::optional<double> outerHeight_;
};

}  // namespace tandrel
