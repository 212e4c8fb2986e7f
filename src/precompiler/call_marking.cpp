// Marking of library calls and property references with numbered markers.
#include <string>
#include <string_view>

#include "core/compiled_format.h"
#include "lib/library_registry.h"
#include "precompiler/steps.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Working characters, present only between bracketing and numbering.
constexpr char16_t kCallOpen = u'«';
constexpr char16_t kCallClose = u'»';
constexpr char16_t kPropertyOpen = u'¶';
constexpr char16_t kPropertyClose = u'µ';

/// Name characters after a prefix: letters, digits, "_", "." and the instance marker's
/// characters, so "Form.¢1¤.caption" is one name.
bool isIdentifierChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'.' || c == kInstanceMarker.open || c == kInstanceMarker.close;
}

int counted(int counter) {
    if (counter >= kMaxMarkerNumber)
        throw Failure("16-bit overflow: more than " + std::to_string(kMaxMarkerNumber) +
                      " library calls and properties");
    return counter + 1;
}

/// The index just after the ")" that closes the "(" at `open`, skipping literals; the end of
/// the text when it is never closed.
std::size_t afterClosingParenthesis(const Text& s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == u'"') {
            std::size_t close = s.find(u'"', i + 1);
            if (close == Text::npos) break;
            i = close;
        } else if (s[i] == u'(') {
            ++depth;
        } else if (s[i] == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return s.size();
}

void bracketPrefix(Text& s, std::u16string_view prefix, int& calls, int& properties) {
    std::size_t start = 0;
    while (true) {
        std::size_t p = findOutsideLiterals(s, prefix, start);
        if (p == Text::npos) return;
        // Both counters count every occurrence, call or property.
        calls = counted(calls);
        properties = counted(properties);
        std::size_t nameEnd = p + prefix.size();
        while (nameEnd < s.size() && isIdentifierChar(s[nameEnd])) ++nameEnd;
        if (nameEnd < s.size() && s[nameEnd] == u'(') {
            std::size_t end = afterClosingParenthesis(s, nameEnd);
            s.insert(end, 1, kCallClose);
            s.insert(p, 1, kCallOpen);
        } else {
            s.insert(nameEnd, 1, kPropertyClose);
            s.insert(p, 1, kPropertyOpen);
        }
        // The search resumes inside the prefix just bracketed, so a call of the same library
        // inside the arguments is found next.
        start = p + 2;
    }
}

/// Turns the working characters into numbered markers: an opening one takes the counter and
/// then lowers it, a closing one raises it and takes it, so inner calls get smaller numbers.
void numberMarkers(Text& s, int& calls, int& properties) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        Text replacement;
        switch (s[i]) {
            case u'"': {
                std::size_t close = s.find(u'"', i + 1);
                if (close == Text::npos) return;
                i = close;
                continue;
            }
            case kCallOpen: replacement = markerText(kCallMarker, calls--); break;
            case kCallClose: replacement = markerText(kCallMarker, ++calls); break;
            case kPropertyOpen: replacement = markerText(kPropertyMarker, properties--); break;
            case kPropertyClose: replacement = markerText(kPropertyMarker, ++properties); break;
            default: continue;
        }
        s.replace(i, 1, replacement);
        i += replacement.size() - 1;
    }
}

}  // namespace

void markCallsAndProperties(Text& s, int& calls, int& properties) {
    // The numbers come from the numbering walk, not from the order of the libraries.
    for (const Library& library : libraries()) bracketPrefix(s, library.prefix, calls, properties);
    numberMarkers(s, calls, properties);
}

}  // namespace tandrel
