// The statement executor: the line tests and the if and while blocks.
//
// Every line goes through the same independent tests in a fixed order, and every test that
// matches is carried out, so one line may be an assignment and a step line at once. Blocks run
// as nested levels over the lines between the block line and its closing line; the lines are
// not copied, and what a line is (and where its block ends) is worked out once per call.
#include "exec/executor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/limits.h"
#include "core/numbers.h"
#include "core/state.h"
#include "eval/expression.h"
#include "eval/numeric_plan.h"
#include "exec/line_kinds.h"
#include "exec/prepared_line.h"
#include "lib/call_expansion.h"
#include "store/named_store.h"
#include "store/properties.h"
#include "store/type_code.h"
#include "store/variables.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using exec::Assignment;
using exec::Outcome;
using exec::StepAction;

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

// Which of the tests a line's text matches, when it matches at most one: the line is then
// carried out by that test alone, without looking at the others. A line that matches several
// (an assignment whose literal holds "++", an exit line that assigns) goes through them all.
enum class Shape : std::uint8_t {
    unplanned,        // not reached yet: the line is planned first
    none,             // a loop, endif or else line, an empty line: no test matches
    fixedAssignment,  // "~"
    textAssignment,   // " << "
    step,             // "++" / "--"
    ifBlock,
    whileBlock,
    call,
    exit,
    severalTests,
};

// What the tests find in one line, and the line's prepared operations. A pure function of
// the line's text, so it is worked out the first time the line is reached and kept for later
// passes.
struct LinePlan {
    std::optional<Assignment> assignment;      // "~"
    std::optional<Assignment> textAssignment;  // " << "
    std::optional<StepAction> step;            // "++" / "--"
    Text stepName;
    exec::PreparedLine prepared;
    // The library calls of the text assignment and of the block's condition: a line may be
    // both (its text holds " << "), and a site keeps the calls of one expression only.
    CallSite calls;
    CallSite conditionCalls;
    bool isIf = false;
    bool isWhile = false;
    bool isCall = false;
    bool isExit = false;
    Shape shape = Shape::unplanned;

    // Filled when the block line is first run: its number, its condition and its bounds.
    bool blockKnown = false;
    Text condition;
    std::size_t elseLine = kNoLine;   // else line of an if block, if any
    std::size_t closeLine = kNoLine;  // endif or loop line
};

// The plan of every line until it is first reached: its shape says to plan the line. Never
// written, so engines on other threads may share it.
LinePlan& unplannedLine() {
    static LinePlan plan;
    return plan;
}

// Owns a line's plan once it is made; the shared plan of unplanned lines is nobody's.
struct PlanDeleter {
    void operator()(LinePlan* plan) const {
        if (plan != &unplannedLine()) delete plan;
    }
};
using PlanPointer = std::unique_ptr<LinePlan, PlanDeleter>;

Shape shapeOf(const LinePlan& plan) {
    const std::pair<bool, Shape> tests[] = {
        {plan.assignment.has_value(), Shape::fixedAssignment},
        {plan.textAssignment.has_value(), Shape::textAssignment},
        {plan.step.has_value(), Shape::step},
        {plan.isIf, Shape::ifBlock},
        {plan.isWhile, Shape::whileBlock},
        {plan.isCall, Shape::call},
        {plan.isExit, Shape::exit},
    };
    Shape shape = Shape::none;
    for (const auto& [matches, itsShape] : tests) {
        if (!matches) continue;
        if (shape != Shape::none) return Shape::severalTests;
        shape = itsShape;
    }
    return shape;
}

LinePlan planLine(const Text& line) {
    LinePlan plan;
    plan.assignment = exec::splitAssignment(line, kAssignOperator);
    plan.textAssignment = exec::splitAssignment(line, kTextAssignOperator);
    if (plan.textAssignment) {
        const Assignment& a = *plan.textAssignment;
        if (auto append = TextAppend::of(a.target, a.expression))
            plan.prepared.operation = std::move(*append);
        else if (auto copy = TextCopy::of(a.target, a.expression))
            plan.prepared.operation = std::move(*copy);
        else if (auto target = exec::PreparedNumberTarget::of(a.target))
            plan.prepared.operation = *target;
    }
    plan.step = exec::stepAction(line);
    if (plan.step) {
        plan.stepName = exec::stepVariable(line);
        if (std::holds_alternative<std::monostate>(plan.prepared.operation))
            if (auto step = exec::PreparedStep::of(plan.stepName, *plan.step))
                plan.prepared.operation = *step;
    }
    plan.isIf = exec::startsWith(line, exec::kIfPrefix);
    plan.isWhile = exec::startsWith(line, exec::kWhilePrefix);
    plan.isCall = !line.empty() && line.front() == kCallMarker.open;
    plan.isExit = exec::isExitLine(line);
    plan.shape = shapeOf(plan);
    return plan;
}

// Runs the lines of one Exec call and of all the blocks nested in it.
class BlockRunner {
public:
    BlockRunner(EngineState& state, const LineList& lines)
        : state_(state),
          control_(state_.runControl),
          lines_(lines),
          format_(state_.numberFormat()) {
        plans_.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) plans_.emplace_back(&unplannedLine());
    }

    // Runs lines [begin, end) as one level at nesting `depth`. Inlined where a level starts,
    // so a loop's pass runs its body's lines without a call of its own.
    [[gnu::always_inline]] void run(std::size_t begin, std::size_t end, int depth) {
        for (std::size_t i = begin; i < end; ++i) {
            if (state_.stopFlag) continue;
            i = runLine(i, end, depth);
        }
    }

    // The line whose tests raised the run-time failure that ended the run, if one did.
    std::optional<std::size_t> failedLine() const { return failedLine_; }

private:
    // Applies every test to line `i`; returns the index of the last line it consumed.
    [[gnu::always_inline]] std::size_t runLine(std::size_t i, std::size_t end, int depth) {
        try {
            control_.countLine();
            if (state_.observer) state_.observer->lineStarts(i, lines_[i]);
            // Every plan's shape is one of the cases, so the switch needs no range test.
            LinePlan* plan = plans_[i].get();
            for (;;) {
                switch (plan->shape) {
                    case Shape::unplanned: plan = &planNewLine(i); continue;
                    case Shape::none: return i;
                    case Shape::fixedAssignment:
                        assignFixed2(*plan->assignment, plan->prepared.assignmentPlan);
                        return i;
                    case Shape::textAssignment: assignText(*plan); return i;
                    case Shape::step: step(*plan); return i;
                    case Shape::ifBlock: return runIf(*plan, i, end, depth);
                    case Shape::whileBlock: return runWhile(*plan, i, end, depth);
                    case Shape::call: expandCalls(state_, lines_[i]); return i;
                    case Shape::exit: state_.stopFlag = true; return i;
                    case Shape::severalTests: return applyTests(*plan, i, end, depth);
                }
                __builtin_unreachable();
            }
        } catch (const Failure&) {
            // The innermost line is the one that failed; the block lines around it only pass
            // the failure on.
            if (!failedLine_) failedLine_ = i;
            throw;
        }
    }

    // Every test in their order, each carried out when it matches.
    std::size_t applyTests(LinePlan& plan, std::size_t i, std::size_t end, int depth) {
        std::size_t last = i;
        if (plan.assignment) assignFixed2(*plan.assignment, plan.prepared.assignmentPlan);
        if (plan.textAssignment) assignText(plan);
        if (plan.step) step(plan);
        if (plan.isIf) last = runIf(plan, i, end, depth);
        if (plan.isWhile) last = runWhile(plan, i, end, depth);
        if (plan.isCall) expandCalls(state_, lines_[i]);
        if (plan.isExit) state_.stopFlag = true;
        return last;
    }

    // Out of the loops' way: a line is planned once.
    [[gnu::noinline, gnu::cold]] LinePlan& planNewLine(std::size_t i) {
        plans_[i].reset(new LinePlan(planLine(lines_[i])));
        return *plans_[i];
    }

    // Eval2 of `expression`, through its plan when the plan covers this pass.
    Value evaluate(const Text& expression, PlannedExpression& planned) {
        if (!state_.preparedExecution) return tandrel::evaluate(state_, expression);
        if (auto result = planned.run(expression, *state_.varTable))
            return Value(FormulaProgram::textOf(*result));
        return tandrel::evaluate(state_, expression);
    }

    // The truth of a block's condition, through its plan when the plan covers this pass.
    [[gnu::always_inline]] bool conditionHolds(LinePlan& plan) {
        if (state_.preparedExecution) {
            switch (plan.prepared.conditionPlan.truth(plan.condition, *state_.varTable, format_)) {
                case ConditionTruth::holds: return true;
                case ConditionTruth::fails: return false;
                case ConditionTruth::notCovered: break;
            }
        }
        return conditionOnTextPath(plan);
    }

    // Out of the loops' way, as every text-path tail of a prepared line is.
    [[gnu::noinline]] bool conditionOnTextPath(LinePlan& plan) {
        ConditionValue condition = evaluateCondition(state_, plan.condition, plan.conditionCalls);
        return condition.truth ? *condition.truth : truthOf(condition.value);
    }

    // "~": the value written with exactly two decimals in the user's format.
    void assignFixed2(const Assignment& a, PlannedExpression& plan) {
        Value v = evaluate(a.expression, plan);
        double number = v.isEmpty() ? 0 : readLocaleNumber(v.textForm(), format_);
        store(a.target, formatLocaleFixed2(number, format_));
    }

    // " << ": the text of the value, quotes and all. A number the expression's plan computed
    // is stored as the number form its text is; a whole one onto a number target as itself.
    void assignText(LinePlan& plan) {
        const Assignment& a = *plan.textAssignment;
        if (state_.preparedExecution) {
            if (exec::runStoredTextAssignment(plan.prepared, state_) == Outcome::done)
                return observeStored(a.target);
            if (auto result =
                    plan.prepared.textAssignmentPlan.run(a.expression, *state_.varTable)) {
                exec::PreparedNumberTarget* target = exec::numberTargetOf(plan.prepared);
                if (target && !result->fixedText && !result->minusZero &&
                    target->store(*state_.varTable, a.target, result->value) == Outcome::done)
                    return observeStored(a.target);
                return store(a.target, FormulaProgram::textOf(*result));
            }
        }
        std::optional<Value> evaluated =
            evaluateForStore(state_, a.target, a.expression, plan.calls);
        if (!evaluated) return observeStored(a.target);
        const Value& v = *evaluated;
        store(a.target,
              v.isNumber() ? formatLocaleGeneral(v.numberValue(), format_) : v.textForm());
    }

    // Tells the observer what a prepared operation stored under `name`.
    void observeStored(const Text& name) {
        if (state_.observer) state_.observer->stored(name, variableValue(state_, name).textForm());
    }

    void store(const Text& target, const Text& text) {
        if (!target.empty() && target.front() == kPropertyMarker.open) {
            Text name = exec::propertyName(target);
            setProperty(state_, name, text);
            if (state_.observer) state_.observer->stored(name, text);
        } else {
            addVariable(state_, target, text);
            if (state_.observer) state_.observer->stored(target, text);
        }
    }

    void step(LinePlan& plan) {
        exec::PreparedStep* prepared = exec::stepOf(plan.prepared);
        if (state_.preparedExecution && prepared &&
            prepared->run(*state_.varTable, plan.stepName) == Outcome::done)
            return observeStored(plan.stepName);
        stepOnTextPath(plan);
    }

    [[gnu::noinline]] void stepOnTextPath(const LinePlan& plan) {
        Text s = variableValue(state_, plan.stepName).textForm();
        if (*plan.step != StepAction::storeUnchanged)
            s = formatLocaleGeneral(readLocaleNumber(s, format_) + delta(*plan.step), format_);
        addVariable(state_, plan.stepName, s);
        if (state_.observer) state_.observer->stored(plan.stepName, s);
    }

    static double delta(StepAction action) { return action == StepAction::increment ? 1 : -1; }

    bool truthOf(const Value& v) {
        if (v.isNumber()) return v.numberValue() != 0;
        return readTruthValue(v.textForm(), format_);
    }

    // Reads the number and condition of a block line and finds its closing line (and, for an
    // if block, its else line) before `end`. The search is done once; later passes reuse it.
    void locateBlock(LinePlan& plan, std::size_t i, std::size_t end) {
        if (!plan.blockKnown) [[unlikely]]
            locateNewBlock(plan, i, end);
    }

    [[gnu::noinline]] void locateNewBlock(LinePlan& plan, std::size_t i, std::size_t end) {
        const Text& line = lines_[i];
        exec::BlockHeader header =
            exec::readBlockHeader(line, plan.isIf ? exec::kIfPrefix : exec::kWhilePrefix);
        auto number = toInt16(readLocaleNumber(header.numberText, format_));
        if (plan.isIf) {
            Text elseLine = blockLine(kElseKeyword, number);
            Text endifLine = blockLine(kEndifKeyword, number);
            std::size_t stop = findLine(i + 1, end, endifLine, elseLine, line);
            if (exec::startsWith(lines_[stop], elseLine)) {
                plan.elseLine = stop;
                stop = findLine(stop + 1, end, endifLine, endifLine, line);
            }
            plan.closeLine = stop;
        } else {
            Text loopLine = blockLine(kLoopKeyword, number);
            plan.closeLine = findLine(i + 1, end, loopLine, loopLine, line);
        }
        plan.condition = std::move(header.condition);
        plan.blockKnown = true;
    }

    // The first line from `from` before `end` that begins with `a` or `b`.
    std::size_t findLine(std::size_t from, std::size_t end, const Text& a, const Text& b,
                         const Text& blockLine) {
        for (std::size_t j = from; j < end; ++j)
            if (exec::startsWith(lines_[j], a) || exec::startsWith(lines_[j], b)) return j;
        throw Failure("The block '" + toUtf8(blockLine) + "' has no " + toUtf8(a) +
                      " line before the end of its list");
    }

    static void requireDepth(int depth) {
        if (depth > kMaxBlockDepth)
            throw Failure("Blocks are nested more than " + std::to_string(kMaxBlockDepth) +
                          " levels deep");
    }

    // An if block collects both branches first (a missing endif fails before the condition is
    // evaluated), then runs one of them as a level of its own (an if block without an else
    // line runs nothing when its condition is false). Returns the endif line, which is not
    // visited. One call per block run: its condition and its branch's level are inlined.
    [[gnu::noinline]] std::size_t runIf(LinePlan& plan, std::size_t i, std::size_t end, int depth) {
        locateBlock(plan, i, end);
        std::size_t begin = i + 1;
        std::size_t stop = plan.elseLine != kNoLine ? plan.elseLine : plan.closeLine;
        if (!conditionHolds(plan)) {
            if (plan.elseLine == kNoLine) return plan.closeLine;
            begin = plan.elseLine + 1;
            stop = plan.closeLine;
        }
        requireDepth(depth + 1);
        run(begin, stop, depth + 1);
        return plan.closeLine;
    }

    // A while block tests its condition before the stop flag, so after an exit in the body it is
    // evaluated once more. The loop line itself comes up next and does nothing.
    std::size_t runWhile(LinePlan& plan, std::size_t i, std::size_t end, int depth) {
        locateBlock(plan, i, end);
        while (conditionHolds(plan) && !state_.stopFlag) {
            requireDepth(depth + 1);
            run(i + 1, plan.closeLine, depth + 1);
            // The while line is reached again for its next test: one more executed line, so
            // a loop with an empty body is interrupted and limited too.
            control_.countLine();
            if (state_.observer) state_.observer->lineStarts(i, lines_[i]);
        }
        state_.stopFlag = false;
        return plan.closeLine - 1;
    }

    EngineState& state_;
    RunControl& control_;
    const LineList& lines_;
    const NumberFormat format_;
    std::vector<PlanPointer> plans_;
    std::optional<std::size_t> failedLine_;
};

}  // namespace

void execute(EngineState& state, LineList& collinha) {
    // A failure before any line runs has no line of its own.
    state.failureLocation = SourceLine{};
    if (collinha.empty()) throw Failure("Exec: the list of lines has no elements");
    position16(collinha.size() - 1, "the list of lines");
    RunControl::Scope run(state.runControl);
    RunNumberFormat format(state);
    BlockRunner runner(state, collinha);
    try {
        runner.run(0, collinha.size(), 0);
        run.complete();
    } catch (const Failure&) {
        if (std::optional<std::size_t> at = runner.failedLine())
            state.failureLocation = SourceLine{Text(), static_cast<int>(*at + 1), collinha[*at]};
        throw;
    }
    state.failureLocation.reset();
}

}  // namespace tandrel
