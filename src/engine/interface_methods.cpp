// Checks when the engine is built that MainT's interface methods are those the interface
// description lists, in its order of parameters and with its kinds and passing.
#include "tandrel/interface_methods.h"

#include <cstdint>
#include <type_traits>

#include "tandrel/engine.h"

namespace tandrel {
namespace {

// The C++ types of the kinds (none, value, text, int16, boolean, list); void where a kind is
// never passed so.
using Results = TypesByKind<void, Value, Text, int16_t, bool, void>;
using ByValue = TypesByKind<void, void, const Text&, int16_t, bool, void>;
using ByReference = TypesByKind<void, void, Text&, void, void, std::vector<Text>&>;

template <InterfaceKind kind, InterfacePassing passing>
using ParameterType = std::conditional_t<passing == InterfacePassing::byValue, ByValue::type<kind>,
                                         ByReference::type<kind>>;

template <class Result, class... Params>
using MemberOf = Result (MainT::*)(Params...);

#define TANDREL_CHECK_PARAM(name, kind, passing, presence) \
    , ParameterType<InterfaceKind::kind, InterfacePassing::passing>
#define TANDREL_CHECK_METHOD(method, result, params)                                     \
    static_assert(std::is_same_v<decltype(&MainT::method),                               \
                                 MemberOf<Results::type<InterfaceKind::result> params>>, \
                  "MainT::" #method " differs from the interface description");
TANDREL_INTERFACE_METHODS(TANDREL_CHECK_METHOD, TANDREL_CHECK_PARAM)
#undef TANDREL_CHECK_METHOD
#undef TANDREL_CHECK_PARAM

}  // namespace
}  // namespace tandrel
