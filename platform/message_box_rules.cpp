// Decoding of message box style codes.
#include "platform/message_box_rules.h"

#include <array>

namespace tandrel {
namespace {

// Turns a packed style number into buttons, icon, default index and Escape code, then maps keys
// onto those buttons. decodeStyle fills the MessageBoxStyle that codeForKey reads, and codeForKey
// matches letters against the captions from buttonName, so changing a caption's first letter
// changes the key that answers. These arrays have static storage, which keeps the span in a style
// valid after decodeStyle returns.
constexpr std::array<int, 1> kOkOnly = {kOk};
constexpr std::array<int, 2> kOkCancel = {kOk, kCancel};
constexpr std::array<int, 3> kAbortRetryIgnore = {kAbort, kRetry, kIgnore};
constexpr std::array<int, 3> kYesNoCancel = {kYes, kNo, kCancel};
constexpr std::array<int, 2> kYesNo = {kYes, kNo};
constexpr std::array<int, 2> kRetryCancel = {kRetry, kCancel};

std::span<const int> buttonSet(int set) {
    switch (set) {
        case 1: return kOkCancel;
        case 2: return kAbortRetryIgnore;
        case 3: return kYesNoCancel;
        case 4: return kYesNo;
        case 5: return kRetryCancel;
        default: return kOkOnly;
    }
}

}  // namespace

MessageBoxStyle decodeStyle(int style) {
    MessageBoxStyle result;
    result.buttons = buttonSet(style & 0x0F);
    switch (style & 0x70) {
        case 16: result.icon = MessageIcon::Error; break;
        case 32: result.icon = MessageIcon::Question; break;
        case 48: result.icon = MessageIcon::Warning; break;
        case 64: result.icon = MessageIcon::Information; break;
        default: result.icon = MessageIcon::None; break;
    }
    // Bits 8 and 9 give 0 to 3. Style 256 + 4 selects index 1, No; 512 + 4 gives 2, past the two
    // buttons of Yes/No, and falls back to 0.
    auto wanted = static_cast<std::size_t>((style >> 8) & 0x03);
    result.defaultIndex = wanted < result.buttons.size() ? wanted : 0;
    for (int code : result.buttons)
        if (code == kCancel) result.escapeCode = kCancel;
    // The OK-only set has no Cancel for the loop above to find, so Escape answers OK there.
    if (result.buttons.size() == 1) result.escapeCode = kOk;
    return result;
}

int codeForKey(const MessageBoxStyle& style, char32_t key, std::size_t selected) {
    if (key == kKeyEnter || key == U'\n')
        return selected < style.buttons.size() ? style.buttons[selected] : style.defaultCode();
    if (key == kKeyEscape) return style.escapeCode;
    // Only a to z are folded; the captions begin with capitals, so comparing in upper case is
    // enough.
    char32_t upper = key >= U'a' && key <= U'z' ? key - U'a' + U'A' : key;
    for (int code : style.buttons)
        if (static_cast<char32_t>(buttonName(code).front()) == upper) return code;
    return 0;
}

std::string_view buttonName(int code) {
    switch (code) {
        case kOk: return "OK";
        case kCancel: return "Cancel";
        case kAbort: return "Abort";
        case kRetry: return "Retry";
        case kIgnore: return "Ignore";
        case kYes: return "Yes";
        case kNo: return "No";
        default: return "?";
    }
}

std::string_view iconName(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Error: return "error";
        case MessageIcon::Question: return "question";
        case MessageIcon::Warning: return "warning";
        case MessageIcon::Information: return "information";
        case MessageIcon::None: return "";
    }
    return "";
}

}  // namespace tandrel
