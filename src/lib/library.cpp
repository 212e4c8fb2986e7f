// Dispatch of a call text to the matching function entry of a library, with the common messages.
#include "lib/library.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/boxes.h"
#include "core/limits.h"
#include "core/numbers.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "eval/expression.h"
#include "eval/resolve.h"
#include "eval/scan_rules.h"
#include "lib/call_expansion.h"
#include "lib/call_readings.h"
#include "lib/library_registry.h"
#include "store/named_store.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

bool matches(const LibraryEntry& entry, const Text& callText) {
    std::u16string_view text(entry.text);
    if (entry.prefix) return std::u16string_view(callText).substr(0, text.size()) == text;
    return callText == text;
}

/// The function name of an entry or a call text: the text before its "(".
std::u16string_view functionName(std::u16string_view text) {
    return text.substr(0, text.find(u'('));
}

/// The number of arguments of a call text, counted as `get_args` counts them.
int16_t argumentCount(const Text& callText) {
    std::size_t open = callText.find(u'(');
    if (open == Text::npos) return 0;
    ArgList args;
    return splitArguments(callText.substr(open), args);
}

}  // namespace

LibraryCallCheck checkAgainst(std::span<const LibraryEntry> entries, const Text& callText) {
    LibraryCallCheck check{callText};
    check.givenArgs = argumentCount(callText);
    const LibraryEntry* sameName = nullptr;
    for (const LibraryEntry& entry : entries) {
        if (matches(entry, callText)) {
            check.minArgs = entry.minArgs;
            check.maxArgs = entry.maxArgs;
            bool fits = !entry.prefix ||
                        (check.givenArgs >= entry.minArgs && check.givenArgs <= entry.maxArgs);
            check.verdict = fits ? CallVerdict::accepted : CallVerdict::wrongArgumentCount;
            return check;
        }
        if (!sameName && functionName(entry.text) == functionName(callText)) sameName = &entry;
    }
    if (!sameName) {
        check.verdict = CallVerdict::unknownFunction;
        return check;
    }
    check.verdict = CallVerdict::wrongArgumentCount;
    check.minArgs = sameName->minArgs;
    check.maxArgs = sameName->maxArgs;
    return check;
}

std::vector<Text> libraryFunctions() {
    std::vector<Text> names;
    for (const Library& library : libraries())
        if (library.entries)
            for (const LibraryEntry& entry : library.entries()) names.emplace_back(entry.text);
    return names;
}

namespace {

// What Eval2 gives for argument `index` when its plan covers this pass (its text is
// `FormulaProgram::textOf` of it); nothing otherwise, and the plan has then done nothing that
// can be seen. Where the text path's resolution of the argument would check the run before
// its first group (after the earlier arguments, in whose boxes a host may have interrupted
// the run), a covered pass checks it too.
std::optional<ProgramResult> plannedArgument(const LibraryCall& call, std::size_t index) {
    if (!call.state.preparedExecution || index >= call.argumentPlans.size()) return std::nullopt;
    const Text& arg = call.args[index];
    std::optional<ProgramResult> result = call.argumentPlans[index].run(arg, *call.state.varTable);
    bool checks = index < call.arguments.size() ? call.arguments[index].checksTheRun
                                                : resolveChecksTheRun(arg);
    if (result && checks) call.state.runControl.spend(arg.size());
    return result;
}

// A working text that is one literal (see `isPlainLiteral`), when Eval2 takes it: within the
// 16-bit length limit.
std::optional<std::u16string_view> takenLiteral(std::u16string_view working, bool plain) {
    if (!plain || working.size() >= static_cast<std::size_t>(kMaxPosition)) return std::nullopt;
    return working;
}

// A literal argument must hold no marker, which the expansions before the substitution would
// read even inside it.
ArgumentForm formOf(const Text& arg) {
    if (scan::holdsMarkers(arg)) return ArgumentForm::evaluated;
    if (scan::isOneVariableName(arg)) return ArgumentForm::variable;
    return takenLiteral(arg, isPlainLiteral(arg)) ? ArgumentForm::literal : ArgumentForm::evaluated;
}

// Whether every argument after `index` is read from its text alone, a literal or a whole
// number, rather than evaluated: an evaluation may show a box, while which the host may write
// to the variable store.
bool laterArgumentsAreRead(const LibraryCall& call, std::size_t index) {
    for (std::size_t k = index + 1; k < call.args.size(); ++k) {
        bool read = k < call.arguments.size() ? call.arguments[k].form == ArgumentForm::literal ||
                                                    call.arguments[k].wholeNumber.has_value()
                                              : formOf(call.args[k]) == ArgumentForm::literal ||
                                                    wholeNumberFormValue(call.args[k]).has_value();
        if (!read) return false;
    }
    return true;
}

// Mirrors Eval2 of an argument that is one literal or one variable holding one literal: the
// substitution gives that literal as the working text, which is its one piece and the value.
// A stored text is put in after the expansions, so it may hold markers. Empty for any other
// argument or store (a store that is full, a variable that is missing: the text path reports them).
// A stored text is lent only while nothing can write to the store before the routine has
// read its arguments; otherwise it is copied into `held`, as the text path copies it.
std::optional<std::u16string_view> literalWithoutEvaluation(const LibraryCall& call,
                                                            std::size_t index, Text& held) {
    const Text& arg = call.args.at(index);
    if (!call.state.preparedExecution) return std::nullopt;
    // A call made without its reading's arguments (a tool's, a test's) finds their forms from
    // the texts.
    bool read = index < call.arguments.size();
    ArgumentForm form = read ? call.arguments[index].form : formOf(arg);
    if (form == ArgumentForm::literal) return arg;
    if (form == ArgumentForm::evaluated) return std::nullopt;
    const NamedStore& store = *call.state.varTable;
    if (store.size() > kMaxStoreEntries) return std::nullopt;
    std::optional<std::size_t> at =
        read ? call.arguments[index].slot.find(store, arg) : store.position(arg);
    if (!at) return std::nullopt;
    std::optional<std::u16string_view> literal =
        takenLiteral(store.textAt(*at), store.plainLiteralAt(*at));
    if (!literal || laterArgumentsAreRead(call, index)) return literal;
    held.assign(*literal);
    return held;
}

// The value of an argument that is a whole number in the number form, from its reading or its
// text.
std::optional<double> wholeNumberArgument(const LibraryCall& call, std::size_t index) {
    if (index < call.arguments.size()) return call.arguments[index].wholeNumber;
    return wholeNumberFormValue(call.args.at(index));
}

}  // namespace

// FormatEval takes the literal's quotes off.
std::u16string_view argumentTextView(const LibraryCall& call, std::size_t index, Text& held) {
    if (auto literal = literalWithoutEvaluation(call, index, held))
        return literal->substr(1, literal->size() - 2);
    held = argumentText(call, index);
    return held;
}

std::u16string_view argumentValueView(const LibraryCall& call, std::size_t index, Text& held) {
    if (auto literal = literalWithoutEvaluation(call, index, held)) return *literal;
    held = argumentValueText(call, index);
    return held;
}

Text argumentText(const LibraryCall& call, std::size_t index) {
    if (auto planned = plannedArgument(call, index))
        return withoutOuterQuotes(FormulaProgram::textOf(*planned));
    return evaluateUnquoted(call.state, call.args.at(index));
}

Text argumentValueText(const LibraryCall& call, std::size_t index) {
    if (auto planned = plannedArgument(call, index)) return FormulaProgram::textOf(*planned);
    return evaluate(call.state, call.args.at(index)).textForm();
}

double NumberArgument::number(const LibraryCall& call) const {
    return known ? *known : readArgumentNumber(call, evaluated);
}

Text NumberArgument::text() const { return known ? engineNumberForm(*known) : evaluated; }

// Mirrors argumentText followed by readArgumentNumber. An argument that is a whole number in
// the number form (1 to 15 digits, the first not 0, an optional "-") is its own value: Eval2
// gives its characters back. A plan's whole number below 10^15 (not -0) has its digits for
// its number form. Both are read as themselves in every locale (a whole number is read before
// any separator is looked at), so neither needs its text written and read again.
NumberArgument argumentNumber(const LibraryCall& call, std::size_t index) {
    if (call.state.preparedExecution) {
        if (auto literal = wholeNumberArgument(call, index)) return {*literal, {}};
        if (auto planned = plannedArgument(call, index)) {
            if (!planned->fixedText && !planned->minusZero && isExactWholeNumber(planned->value))
                return {planned->value, {}};
            return {std::nullopt, withoutOuterQuotes(FormulaProgram::textOf(*planned))};
        }
    }
    return {std::nullopt, argumentText(call, index)};
}

Value literalOf(std::u16string_view text) {
    Text literal(text.size() + 2, u'"');
    std::copy(text.begin(), text.end(), literal.begin() + 1);
    return Value(std::move(literal));
}

double readArgumentNumber(const LibraryCall& call, const Text& text) {
    return readLocaleNumber(text, call.state.numberFormat());
}

float readLocaleSingle(const Text& text, const NumberFormat& format) {
    double value = readLocaleNumber(text, format);
    if (std::fabs(value) > FLT_MAX)
        throw Failure("Overflow: '" + toUtf8(text) + "' does not fit a single-precision number");
    return static_cast<float>(value);
}

CallReading readCall(std::span<const LibraryEntry> entries, const Text& callText) {
    CallReading reading;
    for (const LibraryEntry& entry : entries) {
        if (!matches(entry, callText)) continue;
        reading.entry = &entry;
        if (entry.prefix) {
            std::size_t open = std::u16string_view(entry.text).size() - 1;
            reading.count = splitArguments(callText.substr(open), reading.args);
            reading.argumentPlans.resize(reading.args.size());
            for (const Text& arg : reading.args)
                reading.arguments.push_back(ArgumentReading{
                    formOf(arg), wholeNumberFormValue(arg), {}, resolveChecksTheRun(arg)});
        }
        break;
    }
    return reading;
}

// The reading is kept alive for the whole call: the routine's arguments are evaluated while
// it runs, and their calls may make the memory start afresh.
Value runLibrary(EngineState& state, std::span<const LibraryEntry> entries, const Text& callText,
                 int16_t instance) {
    std::shared_ptr<CallReading> reading = state.callReadings->read(entries, callText);
    return runReading(state, *reading, callText, instance);
}

Value runReading(EngineState& state, CallReading& reading, const Text& callText, int16_t instance) {
    const LibraryEntry* entry = reading.entry;
    if (!entry) {
        showErrorBox(state, u"Método não existente: " + callText, kTitleErro, BoxIcon::Error);
        return Value(kErrorValue);
    }
    if (entry->prefix && (reading.count < entry->minArgs || reading.count > entry->maxArgs)) {
        showErrorBox(state, u"Argumentos inválidos: '" + callText + u"'", kTitleTandrelError,
                     BoxIcon::Error);
        return entry->wrongCount();
    }
    return entry->routine(LibraryCall{state, callText, reading.args, instance,
                                      reading.argumentPlans, reading.arguments});
}

}  // namespace tandrel
