// The prepared expansion of a line's library calls, and the memory of prepared lines.
#include "lib/prepared_calls.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/numbers.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "eval/resolve.h"
#include "eval/scan_rules.h"
#include "lib/call_readings.h"
#include "lib/library.h"
#include "lib/library_registry.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// A call marker where it stands: its first character, one past its last, and its number.
struct Marker {
    std::size_t from;
    std::size_t end;
    int number;
};

/// The number of a marker whose opening character is at `open`, when the text path reads one
/// there the way the prepared expansion expects it: decimal digits up to the next closing
/// character, no leading zero, within the marker numbers.
std::optional<Marker> markerAt(const Text& line, std::size_t open) {
    std::size_t close = line.find(kCallMarker.close, open + 1);
    if (close == Text::npos || close == open + 1) return std::nullopt;
    std::u16string_view digits(line.data() + open + 1, close - open - 1);
    if (digits.size() > 1 && digits.front() == u'0') return std::nullopt;
    int number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        number = number * 10 + (c - u'0');
        if (number > kMaxMarkerNumber) return std::nullopt;
    }
    return Marker{open, close + 1, number};
}

/// Every call marker of `line`, from the left; nothing when an opening character is not a
/// marker as `markerAt` reads one.
std::optional<std::vector<Marker>> markersOf(const Text& line) {
    std::vector<Marker> markers;
    for (std::size_t at = line.find(kCallMarker.open); at != Text::npos;
         at = line.find(kCallMarker.open, at + 1)) {
        auto marker = markerAt(line, at);
        if (!marker) return std::nullopt;
        markers.push_back(*marker);
    }
    return markers;
}

}  // namespace

// Mirrors `replaceNumberedPairs` with `expandMarkedCall`: when every opening character of the
// line is a marker and the markers, from the left, come in pairs of one number, the text
// path's pass of number L finds exactly the pairs of number L from the left (nothing else in
// the line holds an opening character), so its calls and their order follow from the text.
std::optional<PreparedCalls> PreparedCalls::of(const Text& line, CallReadings& readings) {
    auto markers = markersOf(line);
    if (!markers || markers->empty() || markers->size() % 2 != 0) return std::nullopt;
    PreparedCalls prepared;
    prepared.line_ = line;
    for (std::size_t m = 0; m < markers->size(); m += 2) {
        const Marker& open = (*markers)[m];
        const Marker& close = (*markers)[m + 1];
        if (open.number != close.number) return std::nullopt;
        prepared.pairs_.push_back(Pair{open.from, close.end - open.from, open.number, 0, false});
    }
    std::vector<std::size_t>& order = prepared.order_;
    for (std::size_t p = 0; p < prepared.pairs_.size(); ++p) order.push_back(p);
    std::stable_sort(order.begin(), order.end(), [&prepared](std::size_t a, std::size_t b) {
        return prepared.pairs_[a].number < prepared.pairs_[b].number;
    });
    auto textOf = [&prepared](const Pair& pair) {
        return std::u16string_view(prepared.line_).substr(pair.from, pair.size);
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        Pair& pair = prepared.pairs_[order[k]];
        // An identical pair earlier in the same pass shares its call.
        auto same =
            std::find_if(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k),
                         [&](std::size_t earlier) {
                             const Pair& other = prepared.pairs_[earlier];
                             return other.number == pair.number && textOf(other) == textOf(pair);
                         });
        if (same != order.begin() + static_cast<std::ptrdiff_t>(k)) {
            pair.call = prepared.pairs_[*same].call;
            continue;
        }
        std::size_t markerSize = (*markers)[2 * order[k]].end - pair.from;
        Text inner = line.substr(pair.from + markerSize, pair.size - 2 * markerSize);
        Call call{CallTarget{nullptr, {}, 0}, nullptr, inner.size()};
        try {
            call.target = callTargetOf(inner);
        } catch (const Failure&) {
            // The text path fails at this call when it comes to it.
            return std::nullopt;
        }
        if (call.target.library && call.target.library->entries)
            call.reading = readings.read(call.target.library->entries(), call.target.callText);
        pair.call = prepared.calls_.size();
        pair.runsCall = true;
        prepared.calls_.push_back(std::move(call));
    }
    prepared.findJoinPieces();
    prepared.findFormula();
    return prepared;
}

const Text& PreparedCalls::Results::text(std::size_t call) {
    if (digitsPending[call]) {
        writeWholeNumberForm(*wholeNumbers[call], byCall[call]);
        digitsPending[call] = 0;
    }
    return byCall[call];
}

std::size_t PreparedCalls::Results::length(std::size_t call) const {
    return digitsPending[call] ? wholeNumberFormLength(*wholeNumbers[call]) : byCall[call].size();
}

namespace {

// Puts `value`, a call's result, in call `call`'s place and makes it the latest result. A
// text is moved there; the number form of an exact whole number is its digits, written only
// when its text is read (see `Results::text`), without the general formatting
// `Value::textForm` goes through.
void placeResult(PreparedCalls::Results& results, std::size_t call, Value value,
                 std::optional<std::size_t>& textCall, Value& latest) {
    results.wholeNumbers[call].reset();
    results.digitsPending[call] = 0;
    if (value.isText()) {
        results.byCall[call] = std::move(value).textForm();
        textCall = call;
        return;
    }
    textCall.reset();
    if (value.isNumber() && isExactWholeNumber(value.numberValue())) {
        results.wholeNumbers[call] = value.numberValue();
        results.digitsPending[call] = 1;
    } else {
        results.byCall[call] = value.textForm();
    }
    latest = std::move(value);
}

}  // namespace

// Mirrors the callback of `expandCalls` (`expandMarkedCall`) with the target and the reading
// already found: a call that gives no value (its library is turned off) gives the latest
// result again.
void PreparedCalls::runCall(EngineState& state, Latest& latest, std::size_t index,
                            Results& results) const {
    const Call& call = calls_[index];
    state.runControl.spend(call.innerSize);
    const CallTarget& target = call.target;
    // A library turned off runs nothing, whatever its reading; it may be turned on and off
    // between two passes of the line.
    if (target.library && (!target.library->isOn || target.library->isOn(state))) {
        if (call.reading) {
            placeResult(results, index,
                        runReading(state, *call.reading, target.callText, target.window),
                        latest.textCall, latest.value);
            return;
        }
        if (std::optional<Value> value =
                runLibraryCall(state, *target.library, target.callText, target.window)) {
            placeResult(results, index, std::move(*value), latest.textCall, latest.value);
            return;
        }
    }
    if (latest.textCall) {
        results.wholeNumbers[index].reset();
        results.digitsPending[index] = 0;
        results.byCall[index] = results.byCall[*latest.textCall];
        latest.textCall = index;
        return;
    }
    placeResult(results, index, latest.value, latest.textCall, latest.value);
}

Text PreparedCalls::lineWithResults(Results& results, int upToNumber) const {
    Text out;
    std::size_t from = 0;
    for (const Pair& pair : pairs_) {
        if (pair.number > upToNumber) continue;
        out.append(line_, from, pair.from - from);
        out += results.text(pair.call);
        from = pair.from + pair.size;
    }
    out.append(line_, from, Text::npos);
    return out;
}

// The text path checks the length of the line after every pair it replaces, and does not
// look into the results of a pass again during that pass. A result that holds an opening
// character would be read by the later passes: after the pass that gave it, the rest of the
// expansion is the text path's, on the same line and with the same latest result.
void PreparedCalls::run(EngineState& state, Results& results) const {
    results.expanded.reset();
    results.byCall.resize(calls_.size());
    results.wholeNumbers.resize(calls_.size());
    results.digitsPending.resize(calls_.size());
    Latest latest;
    std::size_t length = line_.size();
    bool openingInResults = false;
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const Pair& pair = pairs_[order_[k]];
        if (pair.runsCall) {
            runCall(state, latest, pair.call, results);
            // Digits hold no opening character.
            openingInResults |= !results.digitsPending[pair.call] &&
                                results.byCall[pair.call].find(kCallMarker.open) != Text::npos;
        }
        length = length - pair.size + results.length(pair.call);
        requireShortText(length, "the expanded line");
        bool passEnds = k + 1 == order_.size() || pairs_[order_[k + 1]].number != pair.number;
        if (passEnds && openingInResults) {
            Value latestValue =
                latest.textCall ? Value(results.byCall[*latest.textCall]) : latest.value;
            results.expanded = replaceNumberedPairsAfter(
                lineWithResults(results, pair.number), kCallMarker, pair.number,
                pairs_[order_.back()].number, markedCallExpansion(state, latestValue));
            return;
        }
    }
}

Text PreparedCalls::expandedLine(Results& results) const {
    if (results.expanded) return std::move(*results.expanded);
    return lineWithResults(results, INT_MAX);
}

// A join's pieces as the substitution scan and the piece scan read them: a literal is copied
// up to its closing quote and is one piece, a variable name is a word ended by its type
// character, and the blanks around each "&" give nothing. A literal holding a property
// marker's opening character would be expanded first, so such a line is no join.
void PreparedCalls::findJoinPieces() {
    constexpr std::u16string_view kSpacedJoin = u" & ";
    std::vector<JoinPiece> pieces;
    std::size_t at = 0;
    std::size_t nextPair = 0;
    while (true) {
        if (nextPair < pairs_.size() && pairs_[nextPair].from == at) {
            pieces.push_back(JoinPiece{JoinPiece::Kind::call, pairs_[nextPair].call, {}, {}});
            at += pairs_[nextPair++].size;
        } else {
            std::size_t end = nextPair < pairs_.size() ? pairs_[nextPair].from : line_.size();
            std::u16string_view rest = std::u16string_view(line_).substr(at, end - at);
            std::size_t size = rest.find(kSpacedJoin);
            std::u16string_view piece = rest.substr(0, size);
            if (piece.find(kPropertyMarker.open) != std::u16string_view::npos) return;
            if (isPlainLiteral(piece))
                pieces.push_back(JoinPiece{JoinPiece::Kind::literal, 0, Text(piece), {}});
            else if (scan::isOneVariableName(piece))
                pieces.push_back(JoinPiece{JoinPiece::Kind::variable, 0, Text(piece), {}});
            else
                return;
            at += piece.size();
        }
        if (at == line_.size()) break;
        if (std::u16string_view(line_).substr(at, kSpacedJoin.size()) != kSpacedJoin) return;
        at += kSpacedJoin.size();
        if (at == line_.size()) return;
    }
    joinDigits_.resize(pieces.size());
    joinPieces_ = std::move(pieces);
}

// Each call's place is written as a name of its own, which no variable of the line can have:
// it holds the call marker's opening character, which stands nowhere else in the line. The
// substitution scan reads a whole number put in a call's place as part of the run of
// characters around it, and trims that run only at its ends: so the characters beside a
// call's place must not be blanks, which would be trimmed beside a variable's text but kept
// beside the number.
void PreparedCalls::findFormula() {
    std::vector<Text> names;
    for (std::size_t call = 0; call < calls_.size(); ++call)
        names.push_back(u"_" + Text(1, kCallMarker.open) +
                        decimalText(static_cast<long long>(call)) + u"%");
    Text formula;
    std::size_t from = 0;
    for (const Pair& pair : pairs_) {
        std::size_t end = pair.from + pair.size;
        if ((pair.from > 0 && line_[pair.from - 1] == u' ') ||
            (end < line_.size() && line_[end] == u' '))
            return;
        formula.append(line_, from, pair.from - from);
        formula += names[pair.call];
        from = end;
    }
    formula.append(line_, from, Text::npos);
    if (auto plan = NumericPlan::of(formula, names)) {
        formula_ = std::make_unique<NumericPlan>(std::move(*plan));
        formulaChecksTheRun_ = resolveChecksTheRun(formula);
        slotValues_.resize(calls_.size());
    }
}

}  // namespace tandrel
