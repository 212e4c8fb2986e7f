// Reading one store, with its not-found box.
#include "store/store_lookup.h"

#include "core/boxes.h"

namespace tandrel {

Value lookupOrReport(EngineState& state, const NamedStore& store, const char* what,
                     const Text& notFound, const Text& name) {
    store.requireRoom(what);
    const Value* found = store.find(name);
    if (found) return *found;
    showErrorBox(state, notFound + u"'" + name + u"'", kTitleTandrelError, BoxIcon::Error);
    return {};
}

}  // namespace tandrel
