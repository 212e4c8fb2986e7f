// Expansion of marked library calls and the splitting of argument lists.
#include "lib/call_expansion.h"

#include <functional>
#include <string>
#include <string_view>

#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "lib/library.h"
#include "lib/library_registry.h"
#include "lib/prepared_calls.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// The window number of calls that name no window.
constexpr int16_t kDefaultWindow = 1;

/// The library prefix of a call text: up to and including its first "." (empty without one).
Text libraryPrefix(const Text& callText) {
    std::size_t dot = callText.find(u'.');
    return dot == Text::npos ? Text() : callText.substr(0, dot + 1);
}

/// The number between the first "¢" and the first "¤" of a call text. It must be decimal
/// digits of a 16-bit number; anything else (no digits, a sign, "¤" before "¢", a number
/// above 32767) is a run-time failure, as reading it as a 16-bit integer would be.
int16_t instanceNumber(const Text& callText, std::size_t open, std::size_t close) {
    std::u16string_view digits =
        close > open ? std::u16string_view(callText).substr(open + 1, close - open - 1)
                     : std::u16string_view();
    int number = 0;
    bool valid = !digits.empty();
    for (char16_t c : digits) {
        valid = valid && c >= u'0' && c <= u'9';
        if (!valid) break;
        number = number * 10 + (c - u'0');
        valid = number <= kMaxPosition;
    }
    if (!valid)
        throw Failure("invalid window number in the call " + toUtf8(callText) +
                      ": the instance marker must hold a whole number from 0 to " +
                      std::to_string(kMaxPosition));
    return static_cast<int16_t>(number);
}

/// Reads the window number of a call of a library that takes one and removes every
/// "." followed by that instance marker from the call text ("Form.¢2¤.caption()" becomes
/// "Form.caption()" with window 2).
int16_t takeWindowNumber(Text& callText) {
    std::size_t open = callText.find(kInstanceMarker.open);
    std::size_t close = callText.find(kInstanceMarker.close);
    if (open == Text::npos || close == Text::npos) return kDefaultWindow;
    int16_t window = instanceNumber(callText, open, close);
    Text dottedMarker = u"." + markerText(kInstanceMarker, window);
    for (std::size_t at = callText.find(dottedMarker); at != Text::npos;
         at = callText.find(dottedMarker, at))
        callText.erase(at, dottedMarker.size());
    return window;
}

}  // namespace

CallTarget callTargetOf(const Text& inner) {
    CallTarget target{findLibrary(libraryPrefix(inner)), inner, kDefaultWindow};
    if (target.library && target.library->takesWindowNumber)
        target.window = takeWindowNumber(target.callText);
    return target;
}

// A line may hold many slow calls: the run's limits are checked before each. A prefix without
// a routine ("Application.", "Database." while it is off, ...) runs nothing and takes the result of
// the latest routine that ran in this expansion (empty before any); so does a prefix that names no
// library. Calls of a library without window numbers run with window 1.
Text expandMarkedCall(EngineState& state, Value& latest, const Text& inner) {
    state.runControl.spend(inner.size());
    CallTarget target = callTargetOf(inner);
    if (!target.library) return latest.textForm();
    if (auto result = runLibraryCall(state, *target.library, target.callText, target.window))
        latest = std::move(*result);
    return latest.textForm();
}

std::function<Text(const Text&)> markedCallExpansion(EngineState& state, Value& latest) {
    return [&state, &latest](const Text& inner) { return expandMarkedCall(state, latest, inner); };
}

// Calls are expanded marker number by marker number, smallest first, so that inner calls
// (smaller numbers) are done before the calls whose arguments hold them. Within one number
// the calls are taken from the left; identical marked calls run once and all receive the
// result. A line that has run before takes its prepared calls, which give the same text.
Value expandCalls(EngineState& state, const Text& linha) {
    requireShortText(linha.size(), "the line of library calls");
    if (state.preparedExecution)
        if (std::shared_ptr<const PreparedCalls> prepared = state.callReadings->prepared(linha))
            return Value(prepared->expand(state));
    return expandCallsAsText(state, linha);
}

Value expandCallsAsText(EngineState& state, const Text& linha) {
    Value latest;
    return Value(replaceNumberedPairs(linha, kCallMarker, markedCallExpansion(state, latest)));
}

std::vector<LibraryCallCheck> checkLibraryCalls(const Text& line, bool databaseLibrariesOn) {
    std::vector<LibraryCallCheck> checks;
    auto checkCall = [&checks, databaseLibrariesOn](const Text& marked) {
        CallTarget target = callTargetOf(marked);
        const Library* library = target.library;
        LibraryCallCheck check{target.callText};
        if (library && library->isOn && !databaseLibrariesOn)
            check.verdict = CallVerdict::libraryOff;
        else if (library && library->entries)
            check = checkAgainst(library->entries(), target.callText);
        else if (!library || !library->answer)
            check.verdict = CallVerdict::noRoutine;
        checks.push_back(std::move(check));
        // A stand-in for the result, so that the call around this one counts its arguments
        // as it will when it runs.
        return Text(u"0");
    };
    replaceNumberedPairs(line, kCallMarker, checkCall);
    return checks;
}

// The argument text is what lies inside the outer characters (the parentheses) of the
// trimmed text; a text shorter than two characters has an empty argument text. An empty
// argument text has no arguments; otherwise every separator starts one more, and an empty
// piece between two separators is an argument whose text is empty.
int16_t splitArguments(const Text& linha, ArgList& cArgs) {
    Text trimmed = trimSpaces(linha);
    if (trimmed.size() <= 2) return 0;
    std::u16string_view arguments = std::u16string_view(trimmed).substr(1, trimmed.size() - 2);
    std::size_t count = 0;
    std::size_t from = 0;
    while (true) {
        std::size_t at = arguments.find(kArgumentSeparator, from);
        std::size_t end = at == std::u16string_view::npos ? arguments.size() : at;
        position16(++count, "the argument count");
        cArgs.push_back(trimSpaces(arguments.substr(from, end - from)));
        if (at == std::u16string_view::npos) break;
        from = at + kArgumentSeparator.size();
    }
    return static_cast<int16_t>(count);
}

}  // namespace tandrel
