// The terminal backend: boxes read from and windows written to the controlling terminal.
#include "platform/terminal_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>

#include "platform/line_editor.h"
#include "platform/message_box_rules.h"
#include "platform/terminal_screen.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// How long the bytes after an Escape may take to arrive and still count as one key (an
/// arrow key's sequence) rather than Escape followed by other keys. Sequences arrive in one
/// burst; a person cannot type a second key this fast.
constexpr int kEscapeSequenceMillis = 50;

/// Keeps the terminal in character-at-a-time mode without echo while alive, and puts it back
/// also when a signal ends the process meanwhile.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {
        if (tcgetattr(fd, &saved_) != 0) return;
        active_ = true;
        signalFd_ = fd;
        signalSaved_ = saved_;
        struct sigaction restoring = {};
        restoring.sa_handler = restoreAndPassOn;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            sigaction(kSignals[i], nullptr, &previous_[i]);
            // A signal the process ignores stays ignored.
            if (previous_[i].sa_handler == SIG_IGN) continue;
            signalPrevious_[i] = previous_[i];
            sigaction(kSignals[i], &restoring, nullptr);
        }
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSAFLUSH, &raw);
    }
    ~RawMode() {
        if (!active_) return;
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &previous_[i], nullptr);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    static constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static inline int signalFd_ = -1;
    static inline termios signalSaved_ = {};
    static inline std::array<struct sigaction, kSignals.size()> signalPrevious_ = {};

    // Restores the terminal, then hands the signal to the handler that was there before (for
    // example the one that removes a stand-alone program's temporary file): the signal is
    // blocked while this runs, so the raised one reaches that handler once this returns.
    static void restoreAndPassOn(int sig) {
        tcsetattr(signalFd_, TCSANOW, &signalSaved_);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            if (kSignals[i] == sig) sigaction(sig, &signalPrevious_[i], nullptr);
        raise(sig);
    }

    int fd_;
    termios saved_ = {};
    bool active_ = false;
    std::array<struct sigaction, kSignals.size()> previous_ = {};
};

struct Key {
    // Ended: Ctrl-D, or the end of the terminal's input.
    enum Kind { Character, Enter, Escape, Backspace, EraseLine, Next, Previous, Ignored, Ended };
    Kind kind = Ignored;
    char32_t character = 0;
};

/// Reads one byte; empty at the end of the terminal's input or on an error.
std::optional<unsigned char> readByte(int fd) {
    unsigned char byte = 0;
    for (;;) {
        ssize_t n = ::read(fd, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

bool byteWaiting(int fd, int millis) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, millis) > 0 && (p.revents & POLLIN);
}

/// After an Escape: an arrow key's sequence ("ESC [ C"), a lone Escape, or something ignored.
Key readEscape(int fd) {
    if (!byteWaiting(fd, kEscapeSequenceMillis)) return {Key::Escape};
    auto introducer = readByte(fd);
    if (!introducer) return {Key::Ended};
    if (*introducer != '[' && *introducer != 'O') return {Key::Ignored};
    for (;;) {
        auto b = readByte(fd);
        if (!b) return {Key::Ended};
        if (*b < 0x40 || *b > 0x7E) continue;
        if (*b == 'C') return {Key::Next};
        if (*b == 'D' || *b == 'Z') return {Key::Previous};
        return {Key::Ignored};
    }
}

/// The rest of a UTF-8 sequence that began with `lead`; Ignored when it is malformed.
Key readUtf8(int fd, unsigned char lead) {
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead >= 0xF8) return {Key::Ignored};
    char32_t c = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        auto b = readByte(fd);
        if (!b) return {Key::Ended};
        if ((*b & 0xC0) != 0x80) return {Key::Ignored};
        c = (c << 6) | (*b & 0x3F);
    }
    return {Key::Character, c};
}

Key readKey(int fd) {
    auto b = readByte(fd);
    if (!b) return {Key::Ended};
    switch (*b) {
        case '\r':
        case '\n': return {Key::Enter, kKeyEnter};
        case 0x1B: {
            Key k = readEscape(fd);
            if (k.kind == Key::Escape) k.character = kKeyEscape;
            return k;
        }
        case 0x7F:
        case 0x08: return {Key::Backspace};
        case 0x15: return {Key::EraseLine};
        case '\t': return {Key::Next};
        case 0x04: return {Key::Ended};
        default: break;
    }
    if (*b < 0x80) return {Key::Character, *b};
    return readUtf8(fd, *b);
}

/// `twips` with up to ten significant digits and a decimal point in any locale ("%.10g").
std::string twipsText(double twips) {
    char buffer[32];
    auto written =
        std::to_chars(buffer, buffer + sizeof buffer, twips, std::chars_format::general, 10);
    return std::string(buffer, written.ptr);
}

class TerminalWindow : public ScriptWindow {
public:
    TerminalWindow(TerminalPlatform& platform, int number) : platform_(platform), number_(number) {}

    void show() override { line("shown"); }
    void hide() override { line("hidden"); }
    void setCaption(const Text& caption) override {
        line("caption: " + terminal::printable(caption));
        caption_ = caption;
    }
    void setWidth(double twips) override { line("width: " + twipsText(twips) + " twips"); }
    void setHeight(double twips) override { line("height: " + twipsText(twips) + " twips"); }
    void printLine(const Text& text) override { line("print: " + terminal::printable(text)); }
    void addTextBox(const Text& name, int left, int top) override {
        line("text box " + terminal::printable(name) + " at " + std::to_string(left) + ", " +
             std::to_string(top) + " twips");
    }

private:
    void line(const std::string& what) {
        platform_.writeLine(terminal::windowLine(number_, caption_, what));
    }

    TerminalPlatform& platform_;
    int number_;
    Text caption_ = u"Form1";
};

}  // namespace

std::unique_ptr<TerminalPlatform> TerminalPlatform::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TerminalPlatform>(new TerminalPlatform(fd));
}

TerminalPlatform::~TerminalPlatform() { ::close(fd_); }

void TerminalPlatform::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void TerminalPlatform::writeLine(const std::string& line) { write(line + "\n"); }

int TerminalPlatform::messageBox(const Text& text, const Text& title, int styleCode) {
    MessageBoxStyle style = decodeStyle(styleCode);
    writeLine(terminal::messageHeader(title, style.icon));
    for (const std::string& line : terminal::textLines(text)) writeLine("| " + line);
    std::size_t selected = style.defaultIndex;
    RawMode raw(fd_);
    write(terminal::buttonRow(style, selected));
    for (;;) {
        Key key = readKey(fd_);
        if (key.kind == Key::Ended) {
            write("\n");
            throw Failure("the input ended while a message box was open");
        }
        if (key.kind == Key::Next || key.kind == Key::Previous) {
            std::size_t n = style.buttons.size();
            selected = (selected + (key.kind == Key::Next ? 1 : n - 1)) % n;
            write("\r\x1b[K" + terminal::buttonRow(style, selected));
            continue;
        }
        if (key.character == 0) continue;
        if (int code = codeForKey(style, key.character, selected); code != 0) {
            write("\n" + terminal::answerLine(code) + "\n");
            return code;
        }
    }
}

Text TerminalPlatform::inputBox(const Text& prompt, const Text& title) {
    writeLine(terminal::inputHeader(title));
    for (const std::string& line : terminal::textLines(prompt)) writeLine("| " + line);
    LineEditor editor;
    RawMode raw(fd_);
    std::string shown = terminal::inputRow(editor.text());
    write(shown);
    for (;;) {
        Key key = readKey(fd_);
        bool changed = false;
        switch (key.kind) {
            case Key::Ended:
                write("\n");
                throw Failure("the input ended while an input box was open");
            case Key::Enter:
                write("\n+-- answer: \"" + terminal::printable(editor.text()) + "\"\n");
                return editor.text();
            case Key::Escape: write("\n+-- cancelled\n"); return Text();
            case Key::Backspace: changed = editor.backspace(); break;
            case Key::EraseLine:
                changed = !editor.text().empty();
                editor.clear();
                break;
            case Key::Character: changed = editor.insert(key.character); break;
            default: break;
        }
        if (!changed) continue;
        std::string row = terminal::inputRow(editor.text());
        write(terminal::rewriteRow(shown, row, columns()));
        shown = std::move(row);
    }
}

int TerminalPlatform::columns() const {
    winsize size = {};
    return ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

std::unique_ptr<ScriptWindow> TerminalPlatform::createWindow(int number) {
    return std::make_unique<TerminalWindow>(*this, number);
}

}  // namespace tandrel
