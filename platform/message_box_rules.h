// The rules of the message box style code: button sets, icons and the default button.
#pragma once

#include <span>
#include <string_view>

namespace tandrel {

/// Button codes a message box returns.
enum ButtonCode { kOk = 1, kCancel = 2, kAbort = 3, kRetry = 4, kIgnore = 5, kYes = 6, kNo = 7 };

enum class MessageIcon { None, Error, Question, Warning, Information };

/// A style code taken apart. The buttons stand in the order the set names them.
struct MessageBoxStyle {
    std::span<const int> buttons;
    MessageIcon icon = MessageIcon::None;
    /// Index into `buttons` of the default button (the first when the style names a button
    /// the set does not have).
    std::size_t defaultIndex = 0;
    /// The code Escape answers, or 0 where Escape does nothing (Abort/Retry/Ignore, Yes/No).
    int escapeCode = 0;

    int defaultCode() const { return buttons[defaultIndex]; }
};

/// Keys that answer a box besides the letters.
constexpr char32_t kKeyEnter = U'\r';
constexpr char32_t kKeyEscape = U'\x1b';

/// Splits `style` into buttons (style mod 16; an unknown set shows OK only), icon (16, 32,
/// 48, 64) and default button (256 second, 512 third).
MessageBoxStyle decodeStyle(int style);

/// The button code `key` answers in a box of `style`: Enter the button at `selected`, Escape
/// the style's escape code, a button's first letter (either case) that button. 0 when the key
/// answers nothing. The first letters of the buttons of every set differ, so a letter is never
/// ambiguous.
int codeForKey(const MessageBoxStyle& style, char32_t key, std::size_t selected);

/// The English caption of a button code ("OK", "Cancel", ...).
std::string_view buttonName(int code);
/// The word for an icon ("error", "question", "warning", "information"; empty for none).
std::string_view iconName(MessageIcon icon);

}  // namespace tandrel
