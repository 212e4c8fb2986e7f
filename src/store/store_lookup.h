// Reading one store: the value of a name, or the store's not-found box and the empty value.
#pragma once

#include "core/state.h"
#include "store/named_store.h"

namespace tandrel {

/// The value stored under `name` in `store`. When there is none: the box `notFound` followed by
/// the name between single quotes, title "Tandrel Error", error icon, and the empty value.
/// A run-time failure naming `what` when the store is full.
Value lookupOrReport(EngineState& state, const NamedStore& store, const char* what,
                     const Text& notFound, const Text& name);

}  // namespace tandrel
