// The variable store's operations: typed variables whose type is the last character of their
// name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/named_store.h"
#include "store/type_code.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState;

/// A variable's position in the store, looked up by name once and held while the store is not
/// reset (positions change only then). A name not stored yet is looked up again next time.
class VariableSlot {
public:
    /// The position of `name` in `store`, or empty when it is not stored.
    std::optional<std::size_t> find(const NamedStore& store, const Text& name) {
        if (foundAt_ == store.resetStamp()) return position_;
        return lookUp(store, name);
    }

private:
    std::optional<std::size_t> lookUp(const NamedStore& store, const Text& name);

    std::uint64_t foundAt_ = 0;  // the store's reset stamp when `position_` was found; 0: none
    std::size_t position_ = 0;
};

/// Whether `name` is a valid variable name (`validVar`).
bool isValidVariableName(const Text& name);
/// Stores `valor` under `nome` after the type check of the name's type character (`add_var`).
void addVariable(EngineState& state, const Text& nome, const Text& valor);
/// Whether `addVariable` stores under `name`, exactly as given, a text literal (a quote at
/// each end: a text or an untyped variable takes it) or else the number form of a number (a
/// number or an untyped variable takes it). The prepared stores write only such values.
/// Inline: the prepared stores ask it on every pass.
inline bool storesUnchanged(const Text& name, bool textLiteral) {
    TypeCode type = typeCodeOf(name);
    return type == TypeCode::untyped || type == (textLiteral ? TypeCode::text : TypeCode::number);
}
/// The stored value of `nome`, or the empty value after the not-found box (`get_var`).
Value variableValue(EngineState& state, const Text& nome);
/// The variables in the order they were first stored, without the placeholder.
std::vector<NamedValue> storedVariables(const EngineState& state);

}  // namespace tandrel
