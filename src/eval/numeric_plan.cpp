// Plans of whole-number expressions: their working text, groups and formulas found once.
//
// Eval2 of an expression without literals, "&", commas, calls, properties and keywords builds
// its working text from the same characters every time, with the variables' texts between
// them: each run of other characters is trimmed and kept, each variable's name is replaced by
// its text. That text is one stretch; "++" and "--" are replaced, and Resolve evaluates the
// parenthesised groups innermost first and then the line, each with EvalEQ, putting each
// group's value back as text. The plan takes the runs, the variables and the groups apart once.
// It accepts only expressions in which no variable's digits and no group's value can run into
// the digits beside it, so that every value is one number of the formula around it.
#include "eval/numeric_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/numbers.h"
#include "eval/formula_steps.h"
#include "eval/scan_rules.h"
#include "store/named_store.h"
#include "store/type_code.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// Longer expressions take the text path; under this length no working text of the plan's
/// kind comes near the 16-bit limits (each variable's text has at most 16 characters).
constexpr std::size_t kLongestPlannedExpression = 1024;
/// The signs of a formula's holes are kept as the bits of one number.
constexpr std::size_t kMostHolesPerFormula = 64;

/// The characters a run between variables may hold: digits, points, operators, parentheses.
constexpr std::u16string_view kPlannedCharacters = u"0123456789.()+-*/\\|^!=<> ";

bool isNumberCharacter(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'.'; }

// One part of the working text: characters, or a variable's text.
struct Part {
    Text text;             // the characters of a run
    std::size_t variable;  // when `text` is empty: the variable's index
};

constexpr std::size_t kNoVariable = static_cast<std::size_t>(-1);

// The runs and variables of the working text, as Eval2's substitution scan makes it, with "++"
// and "--" replaced in each run. A variable's text begins with a digit or a "-" and ends with
// a digit, so no "++" or "--" reaches from a run into a variable; the "-" of a negative number
// after a run ending in "-" would, and `run` leaves such a pass to the text path.
std::optional<std::vector<Part>> workingParts(const Text& expression, std::vector<Text>& names) {
    std::vector<Part> parts;
    std::size_t i = 0;
    while (i < expression.size()) {
        if (scan::isWordStart(expression[i])) {
            std::size_t stop =
                expression.find_first_of(scan::kWordEnds.data(), i, scan::kWordEnds.size());
            // A word ended by a space or by the end of the text is a keyword.
            if (stop == Text::npos || expression[stop] == u' ') return std::nullopt;
            if (!parts.empty() && parts.back().text.empty()) return std::nullopt;  // side by side
            names.push_back(expression.substr(i, stop + 1 - i));
            parts.push_back(Part{Text(), names.size() - 1});
            i = stop + 1;
            continue;
        }
        std::size_t end = i;
        while (end < expression.size() && !scan::isWordStart(expression[end])) ++end;
        Text run(spaceTrimmedView(std::u16string_view(expression).substr(i, end - i)));
        if (run.find_first_not_of(kPlannedCharacters) != Text::npos) return std::nullopt;
        if (!run.empty()) {
            scan::replaceSteps(run);
            parts.push_back(Part{std::move(run), kNoVariable});
        }
        i = end;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// The characters around a variable must not run into its digits.
bool variablesStandApart(const std::vector<Part>& parts) {
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!parts[k].text.empty()) continue;
        if (k > 0 && isNumberCharacter(parts[k - 1].text.back())) return false;
        if (k + 1 < parts.size() && isNumberCharacter(parts[k + 1].text.front())) return false;
    }
    return true;
}

}  // namespace

std::optional<NumericPlan> NumericPlan::of(const Text& expression,
                                           std::span<const Text> slotNames) {
    if (expression.size() > kLongestPlannedExpression) return std::nullopt;
    std::vector<Text> names;
    auto parts = workingParts(expression, names);
    if (!parts || !variablesStandApart(*parts)) return std::nullopt;
    NumericPlan plan;
    // A name written more than once is one variable: the substitution puts the same text in
    // each of its places, so it is read once per pass.
    std::vector<std::size_t> variableOf(names.size());
    for (std::size_t k = 0; k < parts->size(); ++k) {
        const Part& part = (*parts)[k];
        if (!part.text.empty()) continue;
        bool afterMinus = k > 0 && (*parts)[k - 1].text.back() == u'-';
        const Text& name = names[part.variable];
        auto same = std::find_if(plan.variables_.begin(), plan.variables_.end(),
                                 [&name](const Variable& v) { return v.name == name; });
        variableOf[part.variable] = static_cast<std::size_t>(same - plan.variables_.begin());
        if (same != plan.variables_.end()) {
            same->afterMinus = same->afterMinus || afterMinus;
            continue;
        }
        auto found = std::find(slotNames.begin(), slotNames.end(), name);
        std::optional<std::size_t> slot;
        if (found != slotNames.end()) slot = static_cast<std::size_t>(found - slotNames.begin());
        plan.variables_.push_back(Variable{name, afterMinus, 0, slot});
    }
    // The groups: Resolve pairs each "(" with its ")", and a group's value goes back as text
    // between the characters around its parentheses, which must not be digits or a variable.
    std::vector<std::size_t> open{0};
    std::vector<Group> building(1);
    std::vector<std::size_t> order;  // building index of each finished group, in post-order
    auto current = [&]() -> Group& { return building[open.back()]; };
    auto appendText = [&](char16_t c) {
        auto& elements = current().elements;
        if (elements.empty() || elements.back().kind != Element::Kind::text)
            elements.push_back(Element{Element::Kind::text, Text(), 0});
        elements.back().text += c;
    };
    for (std::size_t k = 0; k < parts->size(); ++k) {
        const Part& part = (*parts)[k];
        if (part.text.empty()) {
            current().elements.push_back(
                Element{Element::Kind::variable, Text(), variableOf[part.variable]});
            continue;
        }
        for (std::size_t c = 0; c < part.text.size(); ++c) {
            char16_t ch = part.text[c];
            bool first = c == 0;
            bool last = c + 1 == part.text.size();
            if (ch == u'(') {
                bool afterVariable = first && k > 0;
                if (afterVariable || (!first && isNumberCharacter(part.text[c - 1])))
                    return std::nullopt;
                open.push_back(building.size());
                building.emplace_back();
            } else if (ch == u')') {
                bool beforeVariable = last && k + 1 < parts->size();
                if (open.size() == 1 || current().elements.empty() || beforeVariable ||
                    (!last && isNumberCharacter(part.text[c + 1])))
                    return std::nullopt;
                std::size_t closed = open.back();
                open.pop_back();
                order.push_back(closed);
                current().elements.push_back(Element{Element::Kind::group, Text(), closed});
            } else {
                appendText(ch);
            }
        }
    }
    if (open.size() != 1 || building[0].elements.empty()) return std::nullopt;
    // A line that is one group, as every condition is, has that group's value: its formula is
    // the one number put back, which EvalEQ gives as it is. Its last group is the line then.
    const std::vector<Element>& line = building[0].elements;
    if (line.size() != 1 || line[0].kind != Element::Kind::group) order.push_back(0);
    // Renumber the groups in post-order, so that every inner group comes before its own.
    std::vector<std::size_t> renumbered(building.size());
    for (std::size_t n = 0; n < order.size(); ++n) renumbered[order[n]] = n;
    std::size_t mostHoles = 0;
    for (std::size_t n : order) {
        Group& group = building[n];
        for (Element& element : group.elements) {
            if (element.kind == Element::Kind::group) element.index = renumbered[element.index];
            if (element.kind != Element::Kind::text)
                group.holes.push_back(Hole{element.kind == Element::Kind::group, element.index});
        }
        if (group.holes.size() > kMostHolesPerFormula) return std::nullopt;
        mostHoles = std::max(mostHoles, group.holes.size());
        plan.groups_.push_back(std::move(group));
    }
    plan.lineIsOneGroup_ = order.back() != 0;
    plan.values_.resize(plan.variables_.size());
    plan.groupValues_.resize(plan.groups_.size());
    plan.holeValues_.resize(mostHoles);
    return plan;
}

// The formula of `group` with "1" or "-1" in each hole, as the signs say, compiled.
const FormulaProgram* NumericPlan::programFor(Group& group, std::uint64_t signs) {
    if (group.lastProgram < group.programs.size()) {
        auto& [key, program] = group.programs[group.lastProgram];
        if (key == signs) return program ? &*program : nullptr;
    }
    for (std::size_t n = 0; n < group.programs.size(); ++n) {
        auto& [key, program] = group.programs[n];
        if (key != signs) continue;
        group.lastProgram = n;
        return program ? &*program : nullptr;
    }
    if (group.programs.size() >= kMostProgramsPerFormula) return nullptr;
    Text formula;
    std::vector<HoleSpan> holes;
    for (const Element& element : group.elements) {
        if (element.kind == Element::Kind::text) {
            formula += element.text;
            continue;
        }
        std::size_t begin = formula.size();
        formula += (signs >> holes.size()) & 1 ? u"-1" : u"1";
        holes.push_back(HoleSpan{begin, formula.size()});
    }
    // Resolve hands EvalEQ the formula trimmed only at the line's ends, which the parts are.
    group.lastProgram = group.programs.size();
    group.programs.emplace_back(signs, FormulaProgram::compile(formula, holes));
    auto& program = group.programs.back().second;
    return program ? &*program : nullptr;
}

bool NumericPlan::lookUp(const NamedStore& variables) {
    if (variables.resetStamp() == lookedUpAt_) return true;
    for (Variable& variable : variables_) {
        if (variable.slot) continue;
        auto at = variables.position(variable.name);
        if (!at) return false;
        variable.position = *at;
    }
    // A short condition holds the positions too (a stamp it was made at is never a store's
    // again once the store was reset).
    if (shortAt_ == lookedUpAt_) {
        for (std::size_t k = 0; k < shortCondition_.variables; ++k)
            shortCondition_.positions[k] = static_cast<std::uint32_t>(variables_[k].position);
        shortAt_ = variables.resetStamp();
    }
    lookedUpAt_ = variables.resetStamp();
    return true;
}

std::optional<ProgramResult> NumericPlan::runInFull(const NamedStore& variables,
                                                    std::span<const double> slotValues) {
    // A full store makes every lookup fail, which the text path reports.
    if (variables.size() > kMaxStoreEntries ||
        (variables.resetStamp() != lookedUpAt_ && !lookUp(variables)))
        return std::nullopt;
    // The variables' values go where the steps read them: the joined numbers from number 1 on.
    double* values = joined_ ? joined_->numbers.data() + 1 : values_.data();
    for (std::size_t k = 0; k < variables_.size(); ++k) {
        const Variable& variable = variables_[k];
        auto value = variable.slot ? std::optional<double>(slotValues[*variable.slot])
                                   : variables.wholeNumberAt(variable.position);
        if (!value || (*value < 0 && variable.afterMinus)) return std::nullopt;
        values[k] = *value;
    }
    if (joined_) {
        // The same steps with the same checks as `runGroups`, so a pass of the signs they were
        // joined for has the same result, or none as there. The variables' values are exact
        // whole numbers, and so is every result.
        double* numbers = joined_->numbers.data();
        auto end =
            joined_->wholeFixedNumbers
                ? FormulaProgram::runSteps<true>(joined_->steps, numbers, joined_->firstResult)
                : FormulaProgram::runSteps<false>(joined_->steps, numbers, joined_->firstResult);
        switch (end) {
            case FormulaProgram::StepsEnd::done: return ProgramResult{numbers[joined_->result]};
            case FormulaProgram::StepsEnd::notCovered: return std::nullopt;
            case FormulaProgram::StepsEnd::otherSigns: break;
        }
        std::copy(values, values + variables_.size(), values_.begin());
    }
    std::optional<ProgramResult> result = runGroups();
    if (result && joinings_ < kMostJoinings) join();
    return result;
}

// The formulas of each group for the signs of its holes, one after the other.
std::optional<ProgramResult> NumericPlan::runGroups() {
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        std::uint64_t signs = 0;
        for (std::size_t h = 0; h < group.holes.size(); ++h) {
            const Hole& hole = group.holes[h];
            double value = hole.group ? groupValues_[hole.index] : values_[hole.index];
            if (value < 0) signs |= std::uint64_t{1} << h;
            holeValues_[h] = value;
        }
        const FormulaProgram* program = nullptr;
        if (group.lastProgram < group.programs.size() &&
            group.programs[group.lastProgram].first == signs &&
            group.programs[group.lastProgram].second)
            program = &*group.programs[group.lastProgram].second;
        else if (!(program = programFor(group, signs)))
            return std::nullopt;
        auto result = program->run(std::span<const double>(holeValues_.data(), group.holes.size()));
        if (!result) return std::nullopt;
        bool last = g + 1 == groups_.size();
        if (last && !lineIsOneGroup_) return result;
        // A group's value that is not a number form would be read as other tokens.
        if (result->fixedText || result->minusZero) return std::nullopt;
        if (last) return result;
        groupValues_[g] = result->value;
    }
    return std::nullopt;
}

// For each group, the holes whose other sign would take other steps than the formula the last
// pass took: those signs are tested before the joined steps. A formula of the other sign is
// compiled to find out, as a pass of that sign would compile it.
std::vector<std::uint64_t> NumericPlan::signsThatMatter() {
    std::vector<std::uint64_t> guarded(groups_.size(), 0);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        const std::size_t taken = group.lastProgram;
        const std::uint64_t signs = group.programs[taken].first;
        for (std::size_t h = 0; h < group.holes.size(); ++h) {
            const FormulaProgram* other = programFor(group, signs ^ (std::uint64_t{1} << h));
            if (!other || !group.programs[taken].second->takesTheSameSteps(*other))
                guarded[g] |= std::uint64_t{1} << h;
        }
        group.lastProgram = taken;
    }
    return guarded;
}

namespace {

// A fixed token other than 0 (every operator reads as 0, as a number does not begin with its
// symbol) takes a number of its own among the joined numbers; the others are number 0.
bool needsANumber(const FormulaProgram::Token& token) {
    return token.source == FormulaProgram::Token::Source::fixed &&
           (token.value != 0 || std::signbit(token.value));
}

// `step`, or the step of its operator by a fixed divisor (`FormulaProgram::kRemainderByFixed`)
// when it is a "|" or "\\" whose right number is a fixed one of `numbers` (from `firstFixed` on)
// that the operator never fails on.
FormulaProgram::TracedStep byFixedDivisor(FormulaProgram::TracedStep step,
                                          const std::vector<double>& numbers,
                                          std::size_t firstFixed) {
    using namespace formula_steps;
    if ((step.op != kRemainder && step.op != kIntegerQuotient) || step.right < firstFixed ||
        step.right >= numbers.size())
        return step;
    const double divisor = numbers[step.right];
    // -2^31 \ -1 overflows; no other quotient or remainder by a 32-bit divisor does.
    if (!isExactInt32(divisor) || divisor == 0 || (step.op == kIntegerQuotient && divisor == -1))
        return step;
    step.op = step.op == kRemainder ? FormulaProgram::kRemainderByFixed
                                    : FormulaProgram::kIntegerQuotientByFixed;
    return step;
}

}  // namespace

// Joins the formulas the last pass took (each group's `lastProgram`), which covered it.
void NumericPlan::join() {
    ++joinings_;
    joined_.reset();
    commonPass_ = false;
    shortAt_ = kNoStamp;
    Joined joined;
    joined.numbers.assign(1 + variables_.size(), 0);
    // The fixed numbers come before the results, which the steps number in their order.
    std::size_t fixed = 0;
    for (const Group& group : groups_) {
        const auto& program = group.programs[group.lastProgram].second;
        if (!program || !program->traced()) return;
        for (const FormulaProgram::Token& token : program->tokens())
            if (needsANumber(token)) ++fixed;
    }
    if (joined.numbers.size() + fixed > kMostJoinedNumbers) return;
    std::vector<std::uint64_t> guarded = signsThatMatter();
    std::uint16_t nextResult = static_cast<std::uint16_t>(joined.numbers.size() + fixed);
    std::vector<std::uint16_t> groupResults(groups_.size());
    std::vector<std::uint16_t> local;  // a formula's numbers as joined numbers
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        const auto& [signs, program] = group.programs[group.lastProgram];
        // The signs the formula was made for, tested before its steps.
        std::vector<std::uint16_t> holes;
        for (std::size_t h = 0; h < group.holes.size(); ++h) {
            const Hole& hole = group.holes[h];
            holes.push_back(hole.group ? groupResults[hole.index]
                                       : static_cast<std::uint16_t>(1 + hole.index));
            if ((guarded[g] >> h) & 1)
                joined.steps.push_back(
                    FormulaProgram::TracedStep{FormulaProgram::kSignGuard, holes.back(),
                                               static_cast<std::uint16_t>((signs >> h) & 1)});
        }
        const std::vector<FormulaProgram::Token>& tokens = program->tokens();
        local.assign(1, 0);
        for (const FormulaProgram::Token& token : tokens) {
            using Source = FormulaProgram::Token::Source;
            if (token.source == Source::hole) {
                local.push_back(holes[token.index]);
            } else if (token.source == Source::fixed) {
                local.push_back(needsANumber(token)
                                    ? static_cast<std::uint16_t>(joined.numbers.size())
                                    : std::uint16_t{0});
                if (needsANumber(token)) {
                    joined.numbers.push_back(token.value);
                    joined.wholeFixedNumbers =
                        joined.wholeFixedNumbers && isExactWholeNumber(token.value);
                }
            } else {
                return;  // a "-" joined to a hole: its sign is the formula's own
            }
        }
        for (const FormulaProgram::TracedStep& step : program->tracedSteps()) {
            joined.steps.push_back(byFixedDivisor(
                FormulaProgram::TracedStep{step.op, local[step.left], local[step.right]},
                joined.numbers, 1 + variables_.size()));
            local.push_back(nextResult++);
        }
        std::uint16_t result = program->resultNumber();
        // A fixed token's text is the result of no join: "==" as a whole line, say.
        if (result == FormulaProgram::kNoResult ||
            (result <= tokens.size() &&
             tokens[result - 1].source == FormulaProgram::Token::Source::fixed))
            return;
        groupResults[g] = local[result];
        if (nextResult > kMostJoinedNumbers) return;
    }
    joined.firstResult = static_cast<std::uint16_t>(joined.numbers.size());
    commonPass_ = joined.wholeFixedNumbers &&
                  std::none_of(variables_.begin(), variables_.end(),
                               [](const Variable& variable) { return variable.slot.has_value(); });
    joined.numbers.resize(nextResult);
    joined.result = groupResults.back();
    joined_ = std::move(joined);
    if (commonPass_) shortenCondition();
}

namespace {

// The outcomes (bit 0: less, bit 1: equal, bit 2: greater) in which comparison `op` holds; 0
// for any other operator.
std::uint8_t outcomesHolding(std::uint8_t op) {
    using namespace formula_steps;
    switch (op) {
        case kEqual: return 0b010;
        case kNotEqual: return 0b101;
        case kLess: return 0b001;
        case kGreater: return 0b100;
        case kLessOrEqual: return 0b011;
        case kGreaterOrEqual: return 0b110;
        default: return 0;
    }
}

}  // namespace

// The common pass's joined steps as a short condition, when they are short enough.
void NumericPlan::shortenCondition() {
    using Short = ShortCondition;
    const Joined& joined = *joined_;
    std::size_t steps = joined.steps.size();
    if (variables_.size() > Short::kMostVariables || joined.numbers.size() > Short::kMostNumbers)
        return;
    Short condition;
    // A last comparison whose truth is the result is read as a truth; any other result is
    // compared with number 0.
    const std::uint8_t lastHolds = steps == 0 ? 0 : outcomesHolding(joined.steps.back().op);
    if (lastHolds != 0 && joined.result + 1U == joined.numbers.size()) {
        --steps;
        condition.left = static_cast<std::uint8_t>(joined.steps.back().left);
        condition.right = static_cast<std::uint8_t>(joined.steps.back().right);
        condition.holdsWhen = lastHolds;
    } else {
        condition.left = static_cast<std::uint8_t>(joined.result);
        condition.right = 0;
        condition.holdsWhen = outcomesHolding(formula_steps::kNotEqual);
    }
    if (steps > Short::kMostSteps) return;
    condition.variables = static_cast<std::uint8_t>(variables_.size());
    condition.steps = static_cast<std::uint8_t>(steps);
    condition.firstResult = static_cast<std::uint8_t>(joined.firstResult);
    for (std::size_t k = 0; k < variables_.size(); ++k) {
        condition.positions[k] = static_cast<std::uint32_t>(variables_[k].position);
        condition.lowest[k] =
            variables_[k].afterMinus ? 0.0 : -std::numeric_limits<double>::infinity();
    }
    std::copy_n(joined.steps.begin(), steps, condition.stepList.begin());
    std::copy(joined.numbers.begin(), joined.numbers.end(), condition.numbers.begin());
    shortCondition_ = condition;
    shortAt_ = lookedUpAt_;
}

bool NumericPlan::runShortSteps() {
    ShortCondition& condition = shortCondition_;
    return FormulaProgram::runSteps<true>(std::span(condition.stepList.data(), condition.steps),
                                          condition.numbers.data(),
                                          condition.firstResult) == FormulaProgram::StepsEnd::done;
}

void PlannedExpression::prepare(const Text& expression) {
    if (++evaluations_ == 2)
        if (auto made = NumericPlan::of(expression))
            plan_ = std::make_unique<NumericPlan>(std::move(*made));
}

ConditionTruth PlannedExpression::truthInFull(const Text& expression, const NamedStore& variables,
                                              const NumberFormat& format) {
    std::optional<ProgramResult> result = run(expression, variables);
    if (!result) return ConditionTruth::notCovered;
    // A number is true when it is not 0, as the truth of its number form's text is.
    if (!result->fixedText) [[likely]]
        return result->value != 0 ? ConditionTruth::holds : ConditionTruth::fails;
    return truthOfFixedText(*result->fixedText, format);
}

// The executor's reading of a condition's text value (its truthOf): a number in the user's
// format, or "true"/"false"; any other text fails.
ConditionTruth PlannedExpression::truthOfFixedText(const Text& text, const NumberFormat& format) {
    return readTruthValue(text, format) ? ConditionTruth::holds : ConditionTruth::fails;
}

}  // namespace tandrel
