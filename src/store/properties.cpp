// The property store and the substitution of marked property references.
#include <string_view>

#include "engine/limits.h"
#include "lib/markers.h"
#include "lib/window_properties.h"
#include "store/store_lookup.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

/// Names with this prefix may address a script window (caption, width, height).
constexpr std::u16string_view kFormPrefix = u"Form.";

}  // namespace

void MainT::set_prp(const Text& nome, const Text& valor) {
    EngineState& s = *state_;
    s.prpTable.requireRoom("property");
    // The window is changed before the store: when that fails, nothing is stored.
    if (std::u16string_view(nome).starts_with(kFormPrefix)) applyWindowProperty(*this, nome, valor);
    s.prpTable.store(nome, valor);
}

Value MainT::get_prp(const Text& nome) {
    return lookupOrReport(*state_, state_->prpTable, "property", u"Propriedade não encontrada: ",
                          nome);
}

// References are replaced marker number by marker number, smallest first; within one number
// from the left, each distinct reference looked up once. Values put into the line are looked
// at again only by the passes of larger numbers. An unpaired marker, or one without digits,
// stays in the line as ordinary text; a marker number above 32767 is a 16-bit overflow.
Value MainT::EvalProp(const Text& linha) {
    requireShortText(linha.size(), "the line of property references");
    auto range = markerRange(linha, kPropertyMarker);
    if (!range) return Value(linha);
    Text line = linha;
    for (auto number = nextMarkerNumber(line, kPropertyMarker, range->smallest - 1, range->largest);
         number; number = nextMarkerNumber(line, kPropertyMarker, *number, range->largest)) {
        line = replaceMarkerPairs(line, markerText(kPropertyMarker, *number),
                                  [this](const Text& name) { return get_prp(name).textForm(); });
    }
    return Value(line);
}

}  // namespace tandrel
