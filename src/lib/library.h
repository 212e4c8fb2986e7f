// The common shape of the library routines: a table of function entries and the two messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/compiled_format.h"
#include "eval/numeric_plan.h"
#include "lib/call_readings.h"
#include "tandrel/platform.h"
#include "tandrel/tool_support.h"

namespace tandrel {

struct EngineState;

/// What a routine receives when its entry matches: the engine's state, the call text as received,
/// the raw argument texts (not evaluated: a function evaluates each when it uses it) and the
/// window number (1 for libraries that have none), and the arguments' plans (one for each
/// argument, or none), which the evaluation of an argument takes when they cover its pass.
struct LibraryCall {
    EngineState& state;
    const Text& callText;
    const ArgList& args;
    int16_t instance;
    std::vector<PlannedExpression>& argumentPlans;
    /// What the arguments' texts are, one for each, or none (each is then found from its
    /// text).
    std::span<ArgumentReading> arguments = {};
};

/// One function of a library. An exact entry matches only the whole call text; a prefix
/// entry ends in "(" and matches a call text that begins with it.
struct LibraryEntry {
    const char16_t* text;
    bool prefix;
    int16_t minArgs;
    int16_t maxArgs;
    Value (*routine)(const LibraryCall& call);
    /// The result when the argument count is not accepted (shown with "Argumentos inválidos: ").
    Value (*wrongCount)();
};

/// The function tables of the libraries that have them.
std::span<const LibraryEntry> systemEntries();
std::span<const LibraryEntry> numericEntries();
std::span<const LibraryEntry> stringEntries();
std::span<const LibraryEntry> formEntries();
std::span<const LibraryEntry> databaseEntries();
std::span<const LibraryEntry> recordsetEntries();

/// The Printer library's answer to every call: nothing is printed; the empty call gives -1,
/// every other call 0, without a message.
Value printerAnswer(const Text& callText);

/// How `callText` fares against `entries` without running anything: the entry that matches
/// and its argument count, or the entry of the same name (the text before "(") when none
/// matches, as a wrong count.
LibraryCallCheck checkAgainst(std::span<const LibraryEntry> entries, const Text& callText);

/// Runs the first entry of `entries` that matches `callText` (entries exclude one another).
/// No match: the "Método não existente: " box and the quoted "#ERROR#". A prefix entry's
/// argument text (from its "(" to the end) is split with `get_args`; a count outside
/// [minArgs, maxArgs] gives the "Argumentos inválidos: " box and the entry's wrong-count
/// result.
Value runLibrary(EngineState& state, std::span<const LibraryEntry> entries, const Text& callText,
                 int16_t instance);

/// `runLibrary` of `callText` with its reading already made; the caller keeps `reading` alive
/// while the routine runs.
Value runReading(EngineState& state, CallReading& reading, const Text& callText, int16_t instance);

/// The reading of `callText` against `entries`, made from the texts: the first entry that
/// matches (entries exclude one another) and, for a prefix entry, the arguments of the text
/// from the entry's "(" to the end.
CallReading readCall(std::span<const LibraryEntry> entries, const Text& callText);

/// The functions of the libraries as their tables write them, such as "String.left(" for a
/// function with arguments and "System.date()" for one without.
std::vector<Text> libraryFunctions();

/// The Form library's effect of storing property `nome`: a window's caption, width or height.
void applyWindowProperty(EngineState& state, const Text& nome, const Text& valor);

/// Argument `index` (0-based) evaluated with `FormatEval`: its text form without quotes.
Text argumentText(const LibraryCall& call, std::size_t index);
/// The text `argumentText` gives for argument `index`, without copying it where it is already
/// there: a text literal's characters in the call's own argument, or the text stored in the
/// one variable the argument names. Otherwise the argument is evaluated into `held`. The view
/// holds until the variable store is written: a stored text is copied into `held` when a later
/// argument is evaluated, since a box it shows lets the host write to the store.
std::u16string_view argumentTextView(const LibraryCall& call, std::size_t index, Text& held);
/// Argument `index` (0-based) evaluated with `Eval2`: the value's text form, in which a text
/// keeps its quotes.
Text argumentValueText(const LibraryCall& call, std::size_t index);
/// The text `argumentValueText` gives, without a copy where it is already there, as in
/// `argumentTextView`.
std::u16string_view argumentValueView(const LibraryCall& call, std::size_t index, Text& held);
/// A number argument, evaluated: its value where it is known as a number, else its text, to be
/// read when the routine reads its numbers (all arguments are evaluated before any is read).
struct NumberArgument {
    std::optional<double> known;
    Text evaluated;
    /// The number, as `readArgumentNumber` reads the argument's text.
    double number(const LibraryCall& call) const;
    /// The argument's text as `argumentText` gives it.
    Text text() const;
};
/// Argument `index` (0-based) evaluated as `argumentText` evaluates it, without writing its
/// text where its value is known as a number.
NumberArgument argumentNumber(const LibraryCall& call, std::size_t index);
/// `text` read as a number the way the user's locale writes it; a text that is not a number
/// is a run-time failure.
double readArgumentNumber(const LibraryCall& call, const Text& text);

/// `text` read as in `readLocaleNumber` and made single precision; a magnitude beyond single
/// precision is a run-time failure (overflow).
float readLocaleSingle(const Text& text, const NumberFormat& format);

/// The language's truth value of `yes`: the number -1 for true, 0 for false.
inline Value truth(bool yes) { return Value::number(yes ? -1 : 0); }

/// The empty value, the usual wrong-count result.
inline Value emptyResult() { return {}; }

/// The number 0: the answer of the empty calls "Numeric.()" and "String.()".
inline Value zeroResult(const LibraryCall&) { return Value::number(0); }

/// `text` between double quotes: a text result becomes a text literal in the line.
Value literalOf(std::u16string_view text);

}  // namespace tandrel
