// The property store and the substitution of marked property references.
#include "store/properties.h"

#include "core/compiled_format.h"
#include "core/limits.h"
#include "store/store_lookup.h"

namespace tandrel {

// The effect (a window changed) comes before the store: when it fails, nothing is stored.
void setProperty(EngineState& state, const Text& nome, const Text& valor) {
    NamedStore& store = *state.prpTable;
    store.requireRoom("property");
    // A store that has no room for the value refuses it before the window changes.
    store.requireCharactersFor(nome, valor.size());
    if (state.propertyEffect) state.propertyEffect(state, nome, valor);
    store.store(nome, valor);
}

Value propertyValue(EngineState& state, const Text& nome) {
    return lookupOrReport(state, *state.prpTable, "property", u"Propriedade não encontrada: ",
                          nome);
}

// References are replaced marker number by marker number, smallest first; within one number
// from the left, each distinct reference looked up once.
Value expandProperties(EngineState& state, const Text& linha) {
    requireShortText(linha.size(), "the line of property references");
    return Value(replaceNumberedPairs(linha, kPropertyMarker, [&state](const Text& name) {
        return propertyValue(state, name).textForm();
    }));
}

}  // namespace tandrel
