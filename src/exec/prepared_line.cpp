// The prepared operations of compiled lines: steps and number stores over variable slots.
#include "exec/prepared_line.h"

#include <type_traits>

#include "core/limits.h"
#include "core/numbers.h"
#include "store/named_store.h"
#include "store/variables.h"

namespace tandrel::exec {

std::optional<PreparedStep> PreparedStep::of(const Text& name, StepAction action) {
    if (action == StepAction::storeUnchanged || !storesUnchanged(name, false)) return std::nullopt;
    return PreparedStep(action == StepAction::increment ? 1 : -1);
}

// A step given up is not counted again.
Outcome PreparedStep::missed() {
    if (!misses_.givenUp()) misses_.missed();
    return Outcome::notCovered;
}

std::optional<PreparedNumberTarget> PreparedNumberTarget::of(const Text& name) {
    if (!storesUnchanged(name, false)) return std::nullopt;
    return PreparedNumberTarget();
}

// add_var checks the store's room first, then finds the entry; a missing one is appended by
// the text path, after which its slot is found.
Outcome PreparedNumberTarget::store(NamedStore& variables, const Text& name, double value) {
    if (variables.size() > kMaxStoreEntries || !isExactWholeNumber(value))
        return Outcome::notCovered;
    std::optional<std::size_t> at = slot_.find(variables, name);
    if (!at) return Outcome::notCovered;
    variables.putWholeNumber(*at, value);
    return Outcome::done;
}

Outcome runStoredTextAssignment(PreparedLine& line, EngineState& state) {
    auto run = [&state](auto& assignment) {
        using Kind = std::decay_t<decltype(assignment)>;
        if constexpr (std::is_same_v<Kind, TextAppend> || std::is_same_v<Kind, TextCopy>)
            return assignment.run(state);
        else
            return false;
    };
    return std::visit(run, line.operation) ? Outcome::done : Outcome::notCovered;
}

}  // namespace tandrel::exec
