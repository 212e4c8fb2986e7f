// Differential fuzzer of the executor's fast paths against the text path they stand in for:
// whole-number plans against Eval2, the truth of a block's condition against the executor's
// reading of Eval2's value, in-place text joins and copies against Eval2 and add_var,
// whole-number steps against the general step, library arguments read where they are stored
// against FormatEval and Eval2.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "core/numbers.h"
#include "core/state.h"
#include "eval/numeric_plan.h"
#include "eval/text_append.h"
#include "fuzz_input.h"
#include "lib/library.h"
#include "silent_platform.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

/// The variables an input gives values to, in this order; the expression may name them.
constexpr std::array<std::u16string_view, 6> kNames = {u"a%", u"b%", u"c%", u"d", u"t$", u"s$"};
/// The text variable that joins and copies store into.
constexpr std::u16string_view kTarget = u"t$";
/// How often a pass asks a condition's truth: the plan is made on the second evaluation, and
/// the first covered pass joins its steps, after which short conditions take their own path.
constexpr int kTruthAsks = 4;

/// The silent platform that also keeps every message box it answered.
class BoxKeepingPlatform : public SilentPlatform {
public:
    using SilentPlatform::SilentPlatform;
    int messageBox(const Text& text, const Text& title, int style) override {
        boxes.emplace_back(text, title, style);
        return SilentPlatform::messageBox(text, title, style);
    }
    std::vector<std::tuple<Text, Text, int>> boxes;
};

struct BoxKeepingEngine {
    BoxKeepingPlatform platform{scratchDir()};
    MainT engine{platform, scratchDir()};
};

/// What a call did: the text it gave (empty when it failed) and the boxes it showed.
struct Outcome {
    std::optional<Text> text;
    std::vector<std::tuple<Text, Text, int>> boxes;
    bool operator==(const Outcome&) const = default;
};

template <typename Call>
Outcome outcomeOf(BoxKeepingEngine& e, Call&& call) {
    e.platform.boxes.clear();
    Outcome outcome;
    try {
        outcome.text = call();
    } catch (const Failure&) {
    }
    outcome.boxes = std::move(e.platform.boxes);
    return outcome;
}

/// Stops the run with `what` and the expression when the two paths disagree.
void require(bool agree, const char* what, const Text& expression) {
    if (agree) return;
    std::fprintf(stderr, "%s disagrees with the text path on: %s\n", what,
                 toUtf8(expression).c_str());
    std::abort();
}

/// Empties the store and gives the variables the values in `values` (a missing value leaves
/// its variable out), in the order of kNames or in reverse, so positions change between passes.
void fill(BoxKeepingEngine& e, const std::vector<std::optional<Text>>& values, bool reversed) {
    stateOf(e.engine).varTable->reset();
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        std::size_t at = reversed ? kNames.size() - 1 - k : k;
        if (values[at]) e.engine.add_var(Text(kNames[at]), *values[at]);
    }
    e.platform.boxes.clear();
}

/// The text of a plan's result, or empty when the plan left this pass to the text path.
std::optional<Text> textOf(const std::optional<ProgramResult>& result) {
    if (!result) return std::nullopt;
    return FormulaProgram::textOf(*result);
}

/// Where the plan gives a value, Eval2 gives the same one without a box or a failure; as a
/// condition, its number is true exactly when the text it stands for reads as true.
void comparePlan(BoxKeepingEngine& e, std::optional<NumericPlan>& plan, const Text& expression) {
    if (!plan) return;
    std::optional<ProgramResult> result = plan->run(*stateOf(e.engine).varTable);
    if (!result) return;
    const Text planned = FormulaProgram::textOf(*result);
    Outcome text = outcomeOf(e, [&] { return e.engine.Eval2(expression).textForm(); });
    require(text == Outcome{planned, {}}, "the whole-number plan", expression);
    if (!result->fixedText) {
        bool truth = false;
        try {
            truth = readTruthValue(planned, e.platform.numberFormat());
        } catch (const Failure&) {
            require(false, "the truth of the plan's number", expression);
        }
        require((result->value != 0) == truth, "the truth of the plan's number", expression);
    }
    // A second run takes the formulas compiled by the first.
    require(textOf(plan->run(*stateOf(e.engine).varTable)) == planned, "the plan's second run",
            expression);
}

/// The truth of `condition` as a block's condition (`PlannedExpression::truth`, which the
/// executor asks on every pass) against the executor's reading of Eval2's value on the text
/// path: a number is true when it is not 0, a text as `readTruthValue` reads it, a failure
/// alike on both; a covered pass shows no box.
void compareTruth(BoxKeepingEngine& e, PlannedExpression& planned, const Text& condition) {
    const NamedStore& variables = *stateOf(e.engine).varTable;
    const NumberFormat format = e.platform.numberFormat();
    auto named = [](bool holds) { return Text(holds ? u"holds" : u"fails"); };
    for (int ask = 0; ask < kTruthAsks; ++ask) {
        Outcome prepared = outcomeOf(e, [&]() -> std::optional<Text> {
            ConditionTruth truth = planned.truth(condition, variables, format);
            if (truth == ConditionTruth::notCovered) return u"not covered";
            return named(truth == ConditionTruth::holds);
        });
        if (prepared.text == u"not covered") continue;
        Outcome text = outcomeOf(e, [&] {
            Value v = e.engine.Eval2(condition);
            return named(v.isNumber() ? v.numberValue() != 0
                                      : readTruthValue(v.textForm(), format));
        });
        require(prepared == text, "the condition's truth", condition);
    }
}

/// A text assignment `t$ << expression` on stored texts (`TextAppend`, `TextCopy`) against
/// Eval2 and add_var on a twin engine.
template <typename Assignment>
void compareStoredAssignment(BoxKeepingEngine& e, BoxKeepingEngine& twin, const Text& expression,
                             const char* what) {
    const Text target(kTarget);
    auto assignment = Assignment::of(target, expression);
    if (!assignment) return;
    bool done = false;
    Outcome inPlace = outcomeOf(e, [&] {
        done = assignment->run(stateOf(e.engine));
        return e.engine.get_var(target).textForm();
    });
    if (!done) return;
    Outcome general = outcomeOf(twin, [&] {
        Value v = twin.engine.Eval2(expression);
        twin.engine.add_var(target, v.textForm());
        return twin.engine.get_var(target).textForm();
    });
    // A failed join leaves the target as it was, and so does a failed Eval2.
    if (!inPlace.text) inPlace.text = e.engine.get_var(target).textForm();
    if (!general.text) general.text = twin.engine.get_var(target).textForm();
    require(inPlace == general, what, expression);
}

/// A library argument read where it is stored, without evaluation, against FormatEval and
/// Eval2 of the same argument on a twin engine, which must give that text without a box.
void compareArgumentViews(BoxKeepingEngine& e, BoxKeepingEngine& twin, const Text& expression) {
    const ArgList args{expression};
    std::vector<PlannedExpression> plans(1);
    const Text callText = u"String.length(" + expression + u")";
    LibraryCall call{stateOf(e.engine), callText, args, 1, plans};
    // The text read where it is stored, if it was: an argument evaluated instead (which may
    // fail) is held in `held`.
    auto stored = [](auto view, Text& held) -> std::optional<Text> {
        try {
            std::u16string_view text = view(held);
            if (text.data() != held.data()) return Text(text);
        } catch (const Failure&) {
        }
        return std::nullopt;
    };
    Text held;
    if (auto text = stored([&](Text& h) { return argumentTextView(call, 0, h); }, held)) {
        Outcome general = outcomeOf(twin, [&] { return twin.engine.FormatEval(expression); });
        require(general == Outcome{*text, {}}, "the argument text read where it is stored",
                expression);
    }
    if (auto value = stored([&](Text& h) { return argumentValueView(call, 0, h); }, held)) {
        Outcome general = outcomeOf(twin, [&] { return twin.engine.Eval2(expression).textForm(); });
        require(general == Outcome{*value, {}}, "the argument value read where it is stored",
                expression);
    }
}

/// Exec of the step line "name++" or "name--" against the general step on a twin engine:
/// the stored text read as a number, one added or taken away, written and stored with add_var.
void compareStep(BoxKeepingEngine& e, BoxKeepingEngine& twin, const Text& name, int delta) {
    Outcome executed = outcomeOf(e, [&] {
        LineList line{name + (delta > 0 ? u"++" : u"--")};
        e.engine.Exec(line, false);
        return e.engine.get_var(name).textForm();
    });
    Outcome general = outcomeOf(twin, [&] {
        NumberFormat format = twin.platform.numberFormat();
        Text s = twin.engine.get_var(name).textForm();
        s = formatLocaleGeneral(readLocaleNumber(s, format) + delta, format);
        twin.engine.add_var(name, s);
        return twin.engine.get_var(name).textForm();
    });
    require(executed == general, "the whole-number step", name);
}

}  // namespace

// Input: the expression, then the values of a%, b%, c%, d, t$ and s$ for the first pass, then
// those of the second pass (a missing one keeps its first value), separated by LF.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    InScratchDir inScratchDir;
    std::vector<Text> pieces = decodePieces(bytes, '\n');
    const Text expression = pieces[0];
    std::vector<std::optional<Text>> first(kNames.size()), second(kNames.size());
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        if (1 + k < pieces.size()) first[k] = pieces[1 + k];
        second[k] =
            1 + kNames.size() + k < pieces.size() ? pieces[1 + kNames.size() + k] : first[k];
    }

    BoxKeepingEngine e, twin;
    auto plan = NumericPlan::of(expression);
    // A block line's condition is the rest of the line, mostly one group in parentheses.
    const Text condition = u"(" + expression + u")";
    PlannedExpression conditionPlan;
    for (bool secondPass : {false, true}) {
        const auto& values = secondPass ? second : first;
        fill(e, values, secondPass);
        comparePlan(e, plan, expression);
        fill(e, values, secondPass);
        compareTruth(e, conditionPlan, condition);
        fill(twin, values, secondPass);
        compareStoredAssignment<TextAppend>(e, twin, expression, "the in-place join");
        fill(e, values, secondPass);
        fill(twin, values, secondPass);
        compareStoredAssignment<TextCopy>(e, twin, expression, "the copy into the target's room");
        fill(e, values, secondPass);
        fill(twin, values, secondPass);
        compareArgumentViews(e, twin, expression);
        for (std::size_t k = 0; kNames[k] != kTarget; ++k)
            for (int delta : {1, -1}) {
                fill(e, values, secondPass);
                fill(twin, values, secondPass);
                compareStep(e, twin, Text(kNames[k]), delta);
            }
    }
    return 0;
}
