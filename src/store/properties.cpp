// The property store and the substitution of marked property references.
#include <string_view>

#include "engine/boxes.h"
#include "engine/limits.h"
#include "lib/markers.h"
#include "lib/window_properties.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

/// The store's positions are 16-bit: once it holds this many properties besides the
/// placeholder, every store and lookup is a run-time failure (16-bit overflow).
constexpr std::size_t kMaxProperties = 32767;

/// Names with this prefix may address a script window (caption, width, height).
constexpr std::u16string_view kFormPrefix = u"Form.";

void requireRoom(const EngineState& state) {
    if (state.prpTable.size() - 1 >= kMaxProperties)
        throw Failure("16-bit overflow: the property store is full (32767 properties)");
}

}  // namespace

void MainT::set_prp(const Text& nome, const Text& valor) {
    EngineState& s = *state_;
    requireRoom(s);
    auto found = s.prpIndex.find(nome);
    // The window is changed before the store: when that fails, nothing is stored.
    if (std::u16string_view(nome).starts_with(kFormPrefix)) applyWindowProperty(*this, nome, valor);
    if (found != s.prpIndex.end()) {
        s.prpTable[found->second].value = Value(valor);
        return;
    }
    s.prpIndex.emplace(nome, s.prpTable.size());
    s.prpTable.push_back(NamedValue{nome, Value(valor)});
}

Value MainT::get_prp(const Text& nome) {
    EngineState& s = *state_;
    requireRoom(s);
    auto found = s.prpIndex.find(nome);
    if (found == s.prpIndex.end()) {
        showErrorBox(s, u"Propriedade não encontrada: '" + nome + u"'", kTitleTandrelError,
                     BoxIcon::Error);
        return {};
    }
    return s.prpTable[found->second].value;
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
