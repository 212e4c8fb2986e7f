// Differential fuzzer of the executor's fast paths against the text path they stand in for:
// whole-number plans against Eval2, in-place text joins against Eval2 and add_var, whole-number
// steps against the general step.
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
#include "silent_platform.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

/// The variables an input gives values to, in this order; the expression may name them.
constexpr std::array<std::u16string_view, 5> kNames = {u"a%", u"b%", u"c%", u"d", u"t$"};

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

/// The in-place join of `t$ << expression` against Eval2 and add_var on a twin engine.
void compareAppend(BoxKeepingEngine& e, BoxKeepingEngine& twin, const Text& expression) {
    const Text target(kNames.back());
    auto append = TextAppend::of(target, expression);
    if (!append) return;
    bool joined = false;
    Outcome inPlace = outcomeOf(e, [&] {
        joined = append->run(e.engine);
        return e.engine.get_var(target).textForm();
    });
    if (!joined) return;
    Outcome general = outcomeOf(twin, [&] {
        Value v = twin.engine.Eval2(expression);
        twin.engine.add_var(target, v.textForm());
        return twin.engine.get_var(target).textForm();
    });
    // A failed join leaves the target as it was, and so does a failed Eval2.
    if (!inPlace.text) inPlace.text = e.engine.get_var(target).textForm();
    if (!general.text) general.text = twin.engine.get_var(target).textForm();
    require(inPlace == general, "the in-place join", expression);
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

// Input: the expression, then the values of a%, b%, c%, d and t$ for the first pass, then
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
    for (bool secondPass : {false, true}) {
        const auto& values = secondPass ? second : first;
        fill(e, values, secondPass);
        comparePlan(e, plan, expression);
        fill(twin, values, secondPass);
        compareAppend(e, twin, expression);
        for (std::size_t k = 0; k + 1 < kNames.size(); ++k)
            for (int delta : {1, -1}) {
                fill(e, values, secondPass);
                fill(twin, values, secondPass);
                compareStep(e, twin, Text(kNames[k]), delta);
            }
    }
    return 0;
}
