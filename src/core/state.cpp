// Making and destroying the engine's fields, whose store and window types the state header
// only names.
#include "core/state.h"

#include "lib/call_readings.h"
#include "lib/frm_base.h"
#include "store/named_store.h"

namespace tandrel {

EngineState::EngineState(Platform& platformIn)
    : varTable(std::make_unique<NamedStore>("variable")),
      prpTable(std::make_unique<NamedStore>("property")),
      callReadings(std::make_unique<CallReadings>()),
      platform(platformIn) {}

EngineState::~EngineState() = default;

}  // namespace tandrel
