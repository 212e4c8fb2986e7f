// The property store and the substitution of marked property references.
#include "core/limits.h"
#include "core/compiled_format.h"
#include "store/store_lookup.h"
#include "tandrel/engine.h"

namespace tandrel {
// set_prp stands with the Form library, whose window effect on "Form." names comes before
// the store (form_library.cpp).

Value MainT::get_prp(const Text& nome) {
    return lookupOrReport(*state_, *state_->prpTable, "property", u"Propriedade não encontrada: ",
                          nome);
}

// References are replaced marker number by marker number, smallest first; within one number
// from the left, each distinct reference looked up once.
Value MainT::EvalProp(const Text& linha) {
    requireShortText(linha.size(), "the line of property references");
    return Value(replaceNumberedPairs(
        linha, kPropertyMarker, [this](const Text& name) { return get_prp(name).textForm(); }));
}

}  // namespace tandrel
