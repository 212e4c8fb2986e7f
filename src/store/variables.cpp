// The variable store: typed variables whose type is the last character of their name.
#include "store/variables.h"

#include <string_view>
#include <utility>

#include "core/boxes.h"
#include "core/numbers.h"
#include "store/store_lookup.h"
#include "store/type_code.h"

namespace tandrel {
namespace {

// A name can't open with a digit or a type character, so "1a" and a lone "$" are refused while
// "_a" passes.
constexpr std::u16string_view kFirstCharacterNotAllowed = u"0123456789$%@";
constexpr std::u16string_view kNameCharacters =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$%@";

bool beginsWithQuote(const Text& t) { return !t.empty() && t.front() == u'"'; }
bool endsWithQuote(const Text& t) { return !t.empty() && t.back() == u'"'; }

}  // namespace

// Type characters are accepted anywhere after the first, so "a$b" is valid, yet its last character
// leaves it untyped.
bool isValidVariableName(const Text& name) {
    if (name.empty() || kFirstCharacterNotAllowed.find(name.front()) != std::u16string_view::npos)
        return false;
    for (char16_t c : name)
        if (kNameCharacters.find(c) == std::u16string_view::npos) return false;
    return true;
}

void addVariable(EngineState& s, const Text& nome, const Text& valor) {
    // A full store fails here, before the type check can show its box.
    s.varTable->requireRoom("variable");
    Text stored = valor;
    bool rejected = false;
    switch (typeCodeOf(nome)) {
        // One quote at either end is enough for a text, as in "a" & b, while a number is refused
        // only when quoted at both ends, so abc passes under "n%".
        case TypeCode::text: rejected = !beginsWithQuote(valor) && !endsWithQuote(valor); break;
        case TypeCode::number: rejected = beginsWithQuote(valor) && endsWithQuote(valor); break;
        case TypeCode::boolean:
            rejected = beginsWithQuote(valor) && endsWithQuote(valor);
            // A boolean keeps only whether its leading number is zero: "-1" and "7x" are true,
            // while "0", letters and even the word true itself read as 0 and are false.
            stored = leadingNumber(valor, true) != 0 ? u"true" : u"false";
            break;
        case TypeCode::untyped: break;
    }
    if (rejected) {
        showErrorBox(s, u"Conversão implícita de tipos!\r\n" + nome + u" << " + valor,
                     kTitleTandrelError, BoxIcon::Error);
        // The name keeps the value it had before, and the caller learns of the refusal only
        // through the box.
        return;
    }
    s.varTable->store(nome, std::move(stored));
}

// Both members change together and only on a hit. The slot doesn't remember the name, so a caller
// must keep each slot to one name and one store.
std::optional<std::size_t> VariableSlot::lookUp(const NamedStore& store, const Text& name) {
    std::optional<std::size_t> found = store.position(name);
    if (!found) return std::nullopt;
    position_ = *found;
    foundAt_ = store.resetStamp();
    return position_;
}

Value variableValue(EngineState& state, const Text& nome) {
    return lookupOrReport(state, *state.varTable, "variable", u"Variável não encontrada: ", nome);
}

std::vector<NamedValue> storedVariables(const EngineState& state) {
    const std::vector<NamedValue>& elements = state.varTable->elements();
    // Skips the placeholder, which is there even in an empty store, and copies, so later writes
    // don't touch the result.
    return std::vector<NamedValue>(elements.begin() + 1, elements.end());
}

}  // namespace tandrel
