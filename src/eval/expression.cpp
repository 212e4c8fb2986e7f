// The expression front end: expansion, variable substitution, stretches and "&" joining.
#include "eval/expression.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/numbers.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "core/text_utils.h"
#include "eval/resolve.h"
#include "eval/scan_rules.h"
#include "eval/text_append.h"
#include "lib/call_expansion.h"
#include "lib/call_readings.h"
#include "lib/prepared_calls.h"
#include "store/named_store.h"
#include "store/properties.h"
#include "store/type_code.h"
#include "store/variables.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using scan::holdsMarkers;
using scan::isWordStart;
using scan::kJoin;
using scan::kQuote;
using scan::kWordEnds;

/// The end (one past) of the text literal that starts at `at`: after its closing quote, or
/// the end of the text when it has none.
std::size_t literalEnd(const Text& text, std::size_t at) {
    std::size_t close = text.find(kQuote, at + 1);
    return close == Text::npos ? text.size() : close + 1;
}

/// The "&" operator: both sides become one text literal. The left side loses its closing
/// quote or gains an opening one; the right side loses its opening quote or gains a closing
/// one, so "n=" & 5 gives "n=5" and 5 & 5 gives "55". True when the left side gained a quote.
bool joinText(Text& result, const Text& right) {
    bool quotedInFront = result.empty() || result.back() != kQuote;
    if (quotedInFront)
        result.insert(result.begin(), kQuote);
    else
        result.pop_back();
    if (!right.empty() && right.front() == kQuote) {
        result.append(right, 1, Text::npos);
    } else {
        result += right;
        result += kQuote;
    }
    return quotedInFront;
}

// Replaces variable names by their stored texts. Literals and "&" are copied. A word starts
// at a letter or "_" and runs up to and including the first "$", "%", "@" or space (any
// other character, operators and digits too, belongs to it); ending in a type character it
// is a variable name, otherwise it is a keyword kept with one space each side (" and ").
// Anything else is copied trimmed of spaces, up to the next quote, "&" or word.
Text substituteVariables(EngineState& state, const Text& expanded) {
    Text working;
    working.reserve(expanded.size());
    std::size_t i = 0;
    while (i < expanded.size()) {
        char16_t c = expanded[i];
        if (c == kQuote) {
            std::size_t end = literalEnd(expanded, i);
            working.append(expanded, i, end - i);
            i = end;
        } else if (c == kJoin) {
            working.push_back(c);
            ++i;
        } else if (isWordStart(c)) {
            std::size_t stop = expanded.find_first_of(kWordEnds.data(), i, kWordEnds.size());
            std::size_t end = stop == Text::npos ? expanded.size() : stop + 1;
            Text word = expanded.substr(i, end - i);
            if (typeCodeOf(word) == TypeCode::untyped)
                working += u" " + trimSpaces(word) + u" ";
            else
                working += variableValue(state, word).textForm();
            i = end;
        } else {
            std::size_t end = i + 1;
            while (end < expanded.size() && expanded[end] != kQuote && expanded[end] != kJoin &&
                   !isWordStart(expanded[end]))
                ++end;
            working += spaceTrimmedView(std::u16string_view(expanded).substr(i, end - i));
            i = end;
        }
    }
    return working;
}

// Replace2 leaves a text without any comma as it is (its length is already within its limit,
// as the whole working text is), so it is only called for a stretch that has a comma.
Text decimalCommasAsPoints(Text stretch) {
    if (stretch.find(u',') == Text::npos) return stretch;
    return replaceOutsideLiterals(stretch, u",", u".", 0, 0);
}

// Whether `text` holds the first character of "++", "--", "true" or "false"; a text without
// any is left as it is by all four replacements.
bool mayHoldStepOrTruth(std::u16string_view text) {
    for (char16_t c : text)
        if (c == u'+' || c == u'-' || c == u't' || c == u'f') return true;
    return false;
}

// "++" and "--" stand for adding and subtracting 1; the words true and false are the numbers
// -1 and 0 (also inside longer words).
void replaceStepsAndTruths(Text& stretch) {
    if (!mayHoldStepOrTruth(stretch)) return;
    scan::replaceSteps(stretch);
    replaceAll(stretch, u"true", u"-1");
    replaceAll(stretch, u"false", u"0");
}

// A stretch as Resolve takes it: decimal commas as points, "++", "--", true and false
// replaced, spaces trimmed. The replaced and the replacing texts hold no space, so for a
// stretch without a comma trimming first gives the same text and spares a copy.
Text stretchForResolve(std::u16string_view untrimmed) {
    if (untrimmed.find(u',') == std::u16string_view::npos) {
        Text stretch(spaceTrimmedView(untrimmed));
        replaceStepsAndTruths(stretch);
        return stretch;
    }
    Text stretch = decimalCommasAsPoints(Text(untrimmed));
    replaceStepsAndTruths(stretch);
    return trimSpaces(stretch);
}

// The value of a stretch; nothing for a stretch of spaces alone, which gives no piece.
std::optional<Text> stretchValue(EngineState& state, std::u16string_view untrimmed) {
    Text stretch = stretchForResolve(untrimmed);
    if (stretch.empty()) return std::nullopt;
    return resolve(state, stretch).textForm();
}

// Cuts the working text into literals, "&" and the values of the stretches between them.
std::vector<Text> evaluatePieces(EngineState& state, const Text& working) {
    std::vector<Text> pieces;
    std::size_t i = 0;
    while (i < working.size()) {
        char16_t c = working[i];
        if (c == kQuote) {
            std::size_t end = literalEnd(working, i);
            pieces.push_back(working.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == kJoin) {
            pieces.emplace_back(1, kJoin);
            ++i;
            continue;
        }
        std::size_t end = working.find_first_of(u"\"&", i);
        if (end == Text::npos) end = working.size();
        if (auto value = stretchValue(state, std::u16string_view(working).substr(i, end - i)))
            pieces.push_back(std::move(*value));
        i = end;
    }
    return pieces;
}

bool isJoin(const Text& piece) { return piece.size() == 1 && piece[0] == kJoin; }

// Fails when an "&" is the last piece, which has nothing to join to. It is checked before any
// piece is joined, so that a failed join leaves the result it was to extend as it was.
void requireJoinOperands(const std::vector<Text>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isJoin(pieces[i])) continue;
        if (i + 1 == pieces.size())
            throw Failure("\"&\" at the end of the expression: nothing to join to");
        ++i;
    }
}

// Joins the pieces onto `result`. A piece appended to an empty result is the result, so it is
// taken instead of copied. True when some join put a quote in front of the result.
bool joinPieces(Text& result, std::vector<Text>& pieces) {
    requireJoinOperands(pieces);
    bool quotedInFront = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (isJoin(pieces[i]))
            quotedInFront |= joinText(result, pieces[++i]);
        else if (result.empty())
            result = std::move(pieces[i]);
        else
            result += pieces[i];
    }
    return quotedInFront;
}

// The expression with its library calls and then its property references expanded. Both
// expansions give a text back unchanged when it has no opening character of their markers, so
// such a text skips them and only gets the length check that EvalFunc would make first. Gives
// `expansion`, filled, or `expr` itself when it skips them.
const Text& expandMarkers(EngineState& state, const Text& expr, Text& expansion) {
    if (holdsMarkers(expr)) {
        expansion = expandProperties(state, expandCalls(state, expr).textForm()).textForm();
        return expansion;
    }
    requireShortText(expr.size(), "the line of library calls");
    return expr;
}

// The value of a piece of a join, as the two scans leave it: a literal is its own piece and
// value; a whole number in the number form is a stretch of its own whose value is itself. A
// call's result must hold no property marker's opening character, which the expansion of
// the properties would read. Nothing for any other text.
bool isJoinValue(std::u16string_view text, bool fromCall) {
    if (isPlainLiteral(text))
        return !fromCall || text.find(kPropertyMarker.open) == std::u16string_view::npos;
    return wholeNumberFormValue(text).has_value();
}

// `joinText` of pieces that hold no quote but a literal's own two: each join leaves one
// literal, so the result is a quote, every piece without its quotes, and a quote. One piece
// is the value itself.
std::size_t joinedLength(const std::vector<std::u16string_view>& pieces) {
    if (pieces.size() == 1) return pieces.front().size();
    std::size_t length = 2;
    for (std::u16string_view piece : pieces)
        length += piece.front() == kQuote ? piece.size() - 2 : piece.size();
    return length;
}

// Writes the join of `pieces`, `length` characters (see `joinedLength`), over `out`, keeping
// its buffer.
void writeJoined(const std::vector<std::u16string_view>& pieces, std::size_t length, Text& out) {
    if (pieces.size() == 1) {
        out.assign(pieces.front());
        return;
    }
    out.resize(length);
    auto at = out.begin();
    *at++ = kQuote;
    for (std::u16string_view piece : pieces) {
        std::u16string_view inner =
            piece.front() == kQuote ? piece.substr(1, piece.size() - 2) : piece;
        at = std::copy(inner.begin(), inner.end(), at);
    }
    *at = kQuote;
}

/// What evaluating a line from its calls' results came to: not covered (the text path
/// evaluates the expanded line), a value, or the value stored under the assignment's target.
struct ValueOfCalls {
    enum class Outcome : std::uint8_t { notCovered, value, stored, truth };
    Outcome outcome = Outcome::notCovered;
    /// The value, for the outcome `value`.
    std::optional<Value> value;
    /// The truth of the value, for the outcome `truth`.
    bool truth = false;
};

ValueOfCalls valueOf(Value value) { return {ValueOfCalls::Outcome::value, std::move(value)}; }
ValueOfCalls storedValue() { return {ValueOfCalls::Outcome::stored, {}}; }
// A condition's value that is the number form of an exact whole number, its digits, is read
// by `readTruthValue` as that number: true unless it is 0.
ValueOfCalls truthOfWholeNumber(double number) {
    return {ValueOfCalls::Outcome::truth, {}, number != 0};
}

/// Where a store of a line's value goes: the target variable's name and its slot.
struct StoreTarget {
    const Text& name;
    VariableSlot& slot;
};

// Mirrors the checks `addVariable` makes before it stores a value unchanged, for the two kinds
// of value a line of calls gives: a text literal (a quote at each end), which a text or an
// untyped variable takes, and the number form of a whole number, which a number or an
// untyped variable takes. The position of `target` when it takes such a value and is stored
// already; nothing for a property, a boolean variable (which stores its truth instead), a
// refused kind (add_var shows its box) and a variable not stored yet: add_var stores those.
// Like add_var, it fails first when the store is full.
std::optional<std::size_t> positionTaking(EngineState& state, const StoreTarget& target,
                                          bool literal) {
    const Text& name = target.name;
    if (name.empty() || name.front() == kPropertyMarker.open) return std::nullopt;
    if (!storesUnchanged(name, literal)) return std::nullopt;
    NamedStore& store = *state.varTable;
    store.requireRoom("variable");
    return target.slot.find(store, name);
}

// `addVariable` of the number form of `number`, an exact whole number, under `target` when it
// takes it unchanged: the store holds it as the number itself, and fails as add_var does when
// the text would take it past its characters.
bool storedWholeNumber(EngineState& state, const StoreTarget* target, double number) {
    if (!target) return false;
    std::optional<std::size_t> at = positionTaking(state, *target, false);
    if (!at) return false;
    state.varTable->putWholeNumber(*at, number);
    return true;
}

// `addVariable` of a text literal under `target` when it takes it unchanged. The literal is
// written into the line's spare buffer and exchanged with the variable's text, whose buffer
// becomes the spare one: a loop's pass allocates nothing. A text too long for the store is
// left to add_var, which fails for it.
bool storedLiteral(EngineState& state, const StoreTarget* target, const PreparedCalls& prepared,
                   const std::vector<std::u16string_view>& pieces) {
    if (!target) return false;
    std::optional<std::size_t> at = positionTaking(state, *target, true);
    NamedStore& store = *state.varTable;
    if (!at) return false;
    std::size_t length = joinedLength(pieces);
    if (!store.hasCharactersFor(*at, length)) return false;
    Text& spare = prepared.spareText();
    writeJoined(pieces, length, spare);
    store.exchangeText(*at, spare, true);
    return true;
}

// Mirrors the rest of Eval2 (`evaluateExpanded`) on the expanded line of a join (see
// `PreparedCalls::joinPieces`): the properties' expansion finds no marker, the substitution
// copies each literal, puts in each variable's text and drops the blanks around each "&",
// and the piece scan finds the pieces with "&" between them. Covered while each call's result
// and each variable's text is a literal or a whole number in the number form; a missing
// variable or any other text leaves the line to the text path, before anything was shown.
// With a `target`, a value add_var takes unchanged is stored there.
ValueOfCalls joinedValue(EngineState& state, const PreparedCalls& prepared,
                         PreparedCalls::Results& results, const StoreTarget* target,
                         bool truthWanted) {
    const std::vector<JoinPiece>& form = prepared.joinPieces();
    if (form.empty() || results.expanded) return {};
    NamedStore& store = *state.varTable;
    std::vector<std::u16string_view>& pieces = prepared.joinViews();
    std::vector<Text>& digits = prepared.joinDigits();
    pieces.clear();
    std::size_t working = form.size() - 1;
    for (const JoinPiece& piece : form) {
        std::u16string_view text;
        Text& written = digits[pieces.size()];
        if (piece.kind == JoinPiece::Kind::literal) {
            text = piece.text;
        } else if (piece.kind == JoinPiece::Kind::call) {
            text = results.text(piece.call);
            if (!results.wholeNumbers[piece.call] && !isJoinValue(text, true)) return {};
        } else {
            store.requireRoom("variable");
            std::optional<std::size_t> at = piece.slot.find(store, piece.text);
            if (!at) return {};
            // A whole number's stored text is its number form: its digits, written here
            // without asking the store for the text of a number it holds as a number.
            if (std::optional<double> number = store.wholeNumberAt(*at)) {
                writeWholeNumberForm(*number, written);
                text = written;
            } else if (store.plainLiteralAt(*at)) {
                text = store.textAt(*at);
            } else {
                return {};
            }
        }
        working += text.size();
        pieces.push_back(text);
    }
    requireShortText(working, "the expression after variable substitution");
    if (truthWanted && form.size() == 1 && form.front().kind == JoinPiece::Kind::call)
        if (std::optional<double> number = results.wholeNumbers[form.front().call])
            return truthOfWholeNumber(*number);
    if (target) {
        bool literal = pieces.size() > 1 || pieces.front().front() == kQuote;
        if (literal ? storedLiteral(state, target, prepared, pieces)
                    : storedWholeNumber(state, target, *wholeNumberFormValue(pieces.front())))
            return storedValue();
    }
    Text result;
    writeJoined(pieces, joinedLength(pieces), result);
    return valueOf(Value(std::move(result)));
}

// Mirrors the rest of Eval2 (`evaluateExpanded`) on the expanded line of a formula whose calls
// give whole numbers (see `PreparedCalls::formulaPlan`): with such numbers in the calls'
// places, the working text is the one the plan's formula has with them in its slots, and the
// plan gives what Eval2 gives for it, or nothing. With a `target`, a whole number add_var
// takes unchanged is stored there.
ValueOfCalls formulaOfCalls(EngineState& state, const PreparedCalls& prepared,
                            PreparedCalls::Results& results, const StoreTarget* target,
                            bool truthWanted) {
    NumericPlan* plan = prepared.formulaPlan();
    if (!plan || results.expanded) return {};
    std::vector<double>& values = prepared.slotValues();
    for (std::size_t call = 0; call < values.size(); ++call) {
        std::optional<double> value = results.wholeNumbers[call];
        if (!value) value = wholeNumberFormValue(results.text(call));
        if (!value) return {};
        values[call] = *value;
    }
    auto result = plan->run(*state.varTable, values);
    if (!result) return {};
    // The text path's resolution would check the run before its first group, after the
    // calls (whose boxes a host may have used to interrupt the run).
    if (prepared.formulaChecksTheRun()) state.runControl.spend(prepared.line().size());
    // `FormulaProgram::textOf` of an exact whole number is its digits.
    if (!result->fixedText && !result->minusZero && isExactWholeNumber(result->value)) {
        if (storedWholeNumber(state, target, result->value)) return storedValue();
        if (truthWanted) return truthOfWholeNumber(result->value);
        Text text;
        writeWholeNumberForm(result->value, text);
        return valueOf(Value(std::move(text)));
    }
    return valueOf(Value(FormulaProgram::textOf(*result)));
}

// The value of a line with prepared calls from its calls' results, as a join or as a formula,
// stored under `target` when there is one that takes it unchanged; not covered when neither
// covers this pass. One that keeps missing is given up.
ValueOfCalls valueOfCalls(EngineState& state, const PreparedCalls& prepared,
                          PreparedCalls::Results& results, const StoreTarget* target,
                          bool truthWanted) {
    MissBalance& misses = prepared.valueMisses();
    if (misses.givenUp()) return {};
    ValueOfCalls value = joinedValue(state, prepared, results, target, truthWanted);
    if (value.outcome == ValueOfCalls::Outcome::notCovered)
        value = formulaOfCalls(state, prepared, results, target, truthWanted);
    if (value.outcome == ValueOfCalls::Outcome::notCovered)
        misses.missed();
    else
        misses.covered();
    return value;
}

// Eval2 after the expansion of calls and properties.
Value evaluateExpanded(EngineState& state, const Text& expanded) {
    requireShortText(expanded.size(), "the expanded expression");
    Text working = substituteVariables(state, expanded);
    requireShortText(working.size(), "the expression after variable substitution");
    // A working text without quotes and "&" is one stretch, and its value is what its pieces
    // join to: the value holds no "&" either (it comes from a stretch without one), so the
    // joining finds no operator in it.
    if (working.find_first_of(u"\"&") == Text::npos)
        return Value(stretchValue(state, working).value_or(Text()));
    std::vector<Text> pieces = evaluatePieces(state, working);
    Text result;
    joinPieces(result, pieces);
    return Value(std::move(result));
}

// Eval2 of a line with calls, stored under `target` (when there is one) if its prepared calls
// give a value that add_var takes unchanged. A line that has run before takes its prepared
// calls.
ValueOfCalls evaluateCalls(EngineState& state, const Text& expr, const Text* target, CallSite* site,
                           bool truthWanted = false) {
    requireShortText(expr.size(), "the line of library calls");
    // A line found by its text holds its prepared calls here while they run.
    std::shared_ptr<const PreparedCalls> found;
    const PreparedCalls* prepared = site ? site->prepared(*state.callReadings, expr, found)
                                         : (found = state.callReadings->prepared(expr)).get();
    Text expanded;
    if (prepared) {
        PreparedCalls::ResultsInUse inUse(*prepared);
        PreparedCalls::Results& results = inUse.results();
        prepared->run(state, results);
        std::optional<StoreTarget> store;
        if (target) {
            VariableSlot* slot = site ? site->targetSlot() : nullptr;
            store.emplace(StoreTarget{*target, slot ? *slot : prepared->targetSlot(*target)});
        }
        ValueOfCalls value =
            valueOfCalls(state, *prepared, results, store ? &*store : nullptr, truthWanted);
        if (value.outcome != ValueOfCalls::Outcome::notCovered) return value;
        expanded = prepared->expandedLine(results);
    } else {
        expanded = expandCallsAsText(state, expr).textForm();
    }
    return valueOf(evaluateExpanded(state, expandProperties(state, expanded).textForm()));
}

}  // namespace

// Evaluations nest through library calls whose argument texts still hold calls. Each level
// takes at least 20 characters of a text below 32767 characters, so nesting stays under
// about 1500 levels, which the native stack holds; no limit of its own is needed.
Value evaluate(EngineState& state, const Text& expr) {
    if (state.preparedExecution && expr.find(kCallMarker.open) != Text::npos)
        return std::move(*evaluateCalls(state, expr, nullptr, nullptr).value);
    Text expansion;
    return evaluateExpanded(state, expandMarkers(state, expr, expansion));
}

struct CallSite::Held {
    const Text* line = nullptr;
    std::shared_ptr<const PreparedCalls> calls;
    std::uint64_t generation = 0;
    VariableSlot target;
};

CallSite::CallSite() = default;
CallSite::~CallSite() = default;
CallSite::CallSite(CallSite&&) noexcept = default;
CallSite& CallSite::operator=(CallSite&&) noexcept = default;

const PreparedCalls* CallSite::prepared(CallReadings& readings, const Text& line,
                                        std::shared_ptr<const PreparedCalls>& found) {
    if (held_ && held_->line == &line &&
        (held_->generation == readings.generation() || held_->calls->running()))
        return held_->calls.get();
    found = readings.prepared(line);
    // A line that both assigns and tests keeps the calls of the text that came first.
    if (!found || (held_ && held_->line != &line)) return found.get();
    if (!held_) held_ = std::make_unique<Held>();
    held_->line = &line;
    held_->calls = found;
    held_->generation = readings.generation();
    return found.get();
}

VariableSlot* CallSite::targetSlot() { return held_ ? &held_->target : nullptr; }

namespace {

std::optional<Value> evaluateForStoreAt(EngineState& state, const Text& target, const Text& expr,
                                        CallSite* site) {
    if (!state.preparedExecution || expr.find(kCallMarker.open) == Text::npos)
        return evaluate(state, expr);
    ValueOfCalls value = evaluateCalls(state, expr, &target, site);
    return std::move(value.value);
}

}  // namespace

std::optional<Value> evaluateForStore(EngineState& state, const Text& target, const Text& expr) {
    return evaluateForStoreAt(state, target, expr, nullptr);
}

std::optional<Value> evaluateForStore(EngineState& state, const Text& target, const Text& expr,
                                      CallSite& site) {
    return evaluateForStoreAt(state, target, expr, &site);
}

ConditionValue evaluateCondition(EngineState& state, const Text& expr, CallSite& site) {
    if (!state.preparedExecution || expr.find(kCallMarker.open) == Text::npos)
        return {std::nullopt, evaluate(state, expr)};
    ValueOfCalls value = evaluateCalls(state, expr, nullptr, &site, true);
    if (value.outcome == ValueOfCalls::Outcome::truth) return {value.truth, {}};
    return {std::nullopt, std::move(*value.value)};
}

// The substitution scan reads the target's name as its first word (a word runs up to its first
// "$", "%", "@" or space) and has no state but its position, so the working text is the
// target's text followed by the scan of the rest; the spaces before the "&" give nothing.
std::optional<TextAppend> TextAppend::of(const Text& target, const Text& expression) {
    if (typeCodeOf(target) != TypeCode::text || !scan::isOneVariableName(target) ||
        holdsMarkers(expression) || !expression.starts_with(target))
        return std::nullopt;
    Text suffix = expression.substr(target.size());
    std::size_t join = suffix.find_first_not_of(u' ');
    if (join == Text::npos || suffix[join] != kJoin) return std::nullopt;
    return TextAppend(target, expression, std::move(suffix));
}

// A suffix whose characters outside its literals are "&" and spaces alone has a working text
// of those literals and "&" (the spaces give nothing), and its pieces are those literals and
// "&": no variable or stretch is read, so they are found once.
TextAppend::TextAppend(Text target, Text expression, Text suffix)
    : target_(std::move(target)), expression_(std::move(expression)), suffix_(std::move(suffix)) {
    for (std::size_t i = 0; i < suffix_.size();) {
        if (suffix_[i] == kQuote) {
            i = literalEnd(suffix_, i);
        } else if (suffix_[i] == kJoin || suffix_[i] == u' ') {
            ++i;
        } else {
            return;
        }
    }
    piecesFixed_ = true;
    std::size_t i = 0;
    while (i < suffix_.size()) {
        if (suffix_[i] == kQuote) {
            std::size_t end = literalEnd(suffix_, i);
            fixedPieces_.push_back(suffix_.substr(i, end - i));
            i = end;
            continue;
        }
        if (suffix_[i] == kJoin) fixedPieces_.emplace_back(1, kJoin);
        ++i;
    }
    for (const Text& piece : fixedPieces_) fixedWorkingSize_ += piece.size();
}

// The target's literal is the first piece, so joining the rest's pieces onto it gives the
// result Eval2 gives. The checks and lookups come in Eval2's order: the length of the
// expression, the target (whose lookup checks the store's room), the rest's variables, the
// length of the working text, the stretches, the join operands; add_var of a text that begins
// with a quote always stores it. Whether the result is one literal again is found by looking
// only at what was joined on.
bool TextAppend::run(EngineState& state) {
    requireShortText(expression_.size(), "the line of library calls");
    NamedStore& store = *state.varTable;
    store.requireRoom("variable");
    std::optional<std::size_t> at = store.position(target_);
    if (!at || !store.plainLiteralAt(*at)) return false;
    const std::size_t length = store.textAt(*at).size();
    std::vector<Text> scanned;
    if (!piecesFixed_) {
        // The substitution reads the target's text first. While the rest may show a box, in
        // which the host may write the target or empty the store, that text is kept.
        std::optional<Text> readFirst;
        if (!restShowsNoBox(store)) readFirst.emplace(store.textAt(*at));
        const std::uint64_t reset = store.resetStamp();
        const std::uint64_t written = store.stampAt(*at);
        Text rest = substituteVariables(state, suffix_);
        requireShortText(length + rest.size(), "the expression after variable substitution");
        scanned = evaluatePieces(state, rest);
        if (readFirst && (store.resetStamp() != reset || store.stampAt(*at) != written)) {
            // Eval2's value joins the rest onto the text read first; add_var stores it.
            requireJoinOperands(scanned);
            Text result = std::move(*readFirst);
            joinPieces(result, scanned);
            addVariable(state, target_, result);
            return true;
        }
    } else {
        requireShortText(length + fixedWorkingSize_, "the expression after variable substitution");
    }
    // The join moves a piece only onto an empty result, and the target's literal never is.
    std::vector<Text>& pieces = piecesFixed_ ? fixedPieces_ : scanned;
    requireJoinOperands(pieces);
    // Nothing below fails or reads the store, so the text is taken out only now.
    Text result = store.takeText(*at);
    bool quotedInFront = joinPieces(result, pieces);
    if (!store.hasCharactersFor(*at, result.size())) {
        // The store refuses the longer text, as add_var would, and keeps the one it held: a
        // plain literal of `length` characters, whose first length - 1 the join
        // left in place (it takes off the closing quote or appends after it).
        std::size_t refused = result.size();
        result.resize(length - 1);
        result.push_back(kQuote);
        store.putText(*at, std::move(result));
        store.requireCharactersFor(target_, refused);
    }
    // The refusal above always fails, so `result` is read here only when it was not moved.
    // NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    bool plain = !quotedInFront && result.back() == kQuote &&
                 result.find(kQuote, length - 1) == result.size() - 1;
    store.putText(*at, std::move(result), plain);
    // NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    return true;
}

// A rest whose variables each stand alone between "&"s (blanks aside) and hold a text literal
// or a whole number in the number form gives pieces that are those texts and its literals:
// the substitution finds every variable and no stretch is resolved into a box.
bool TextAppend::restShowsNoBox(const NamedStore& store) const {
    bool afterJoin = false;
    std::size_t i = 0;
    while (i < suffix_.size()) {
        char16_t c = suffix_[i];
        if (c == kQuote) {
            i = literalEnd(suffix_, i);
            afterJoin = false;
        } else if (c == kJoin) {
            afterJoin = true;
            ++i;
        } else if (c == u' ') {
            ++i;
        } else if (isWordStart(c) && afterJoin) {
            std::size_t stop = suffix_.find_first_of(kWordEnds.data(), i, kWordEnds.size());
            std::size_t end = stop == Text::npos ? suffix_.size() : stop + 1;
            Text word = suffix_.substr(i, end - i);
            if (typeCodeOf(word) == TypeCode::untyped) return false;
            std::optional<std::size_t> at = store.position(word);
            if (!at || !(store.plainLiteralAt(*at) || store.wholeNumberAt(*at))) return false;
            std::size_t next = suffix_.find_first_not_of(u' ', end);
            if (next != Text::npos && suffix_[next] != kJoin) return false;
            i = end;
            afterJoin = false;
        } else {
            return false;
        }
    }
    return true;
}

// Mirrors Eval2 of one variable name, whose working text is the stored text: one literal is
// one piece and the value (within the 16-bit length limit). add_var of a text variable stores
// a value that begins with a quote; the lookups of both check the store's room first.
std::optional<TextCopy> TextCopy::of(const Text& target, const Text& expression) {
    if (typeCodeOf(target) != TypeCode::text || !scan::isOneVariableName(target) ||
        !scan::isOneVariableName(expression))
        return std::nullopt;
    return TextCopy(target, expression);
}

bool TextCopy::run(EngineState& state) const {
    NamedStore& store = *state.varTable;
    if (store.size() > kMaxStoreEntries) return false;
    std::optional<std::size_t> from = store.position(source_);
    std::optional<std::size_t> to = store.position(target_);
    if (!from || !to || !store.plainLiteralAt(*from) ||
        store.textAt(*from).size() >= static_cast<std::size_t>(kMaxPosition))
        return false;
    // A store without room fails here, as add_var would, before the target's text is taken.
    store.requireCharactersFor(target_, store.textAt(*from).size());
    Text text = store.takeText(*to);
    if (*from != *to) text.assign(store.textAt(*from));
    store.putText(*to, std::move(text), true);
    return true;
}

// Only the outermost pair of quotes goes; a lone quote has no text between its quotes.
Text withoutOuterQuotes(Text result) {
    if (result.empty() || result.front() != kQuote || result.back() != kQuote) return result;
    if (result.size() == 1)
        throw Failure("the result is a lone double quote: there is no text between its quotes");
    return result.substr(1, result.size() - 2);
}

Text evaluateUnquoted(EngineState& state, const Text& expr) {
    return withoutOuterQuotes(evaluate(state, expr).textForm());
}

}  // namespace tandrel
