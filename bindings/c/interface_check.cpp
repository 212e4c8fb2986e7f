// Checks when the C interface is built that its tandrel_* method functions are those the
// interface description lists: the engine first, each parameter in order, then the result.
#include <type_traits>

#include "tandrel/interface_methods.h"
#include "tandrel/tandrel.h"

namespace {

using tandrel::InterfaceKind;
using tandrel::InterfacePassing;

// The C types of the kinds (none, value, text, int16, boolean, list): a result is answered
// through a pointer after the parameters, none for a method without one.
using Results =
    tandrel::TypesByKind<void, tandrel_value*, const char**, int16_t*, tandrel_bool*, void>;
using ByValue = tandrel::TypesByKind<void, void, const char*, int16_t, tandrel_bool, void>;
using ByReference = tandrel::TypesByKind<void, void, const char**, void, void, tandrel_list*>;

template <InterfaceKind kind, InterfacePassing passing>
using CParameter = std::conditional_t<passing == InterfacePassing::byValue, ByValue::type<kind>,
                                      ByReference::type<kind>>;

template <class Result, class... Params>
struct CFunction {
    using type = tandrel_status (*)(Params..., Result);
};
template <class... Params>
struct CFunction<void, Params...> {
    using type = tandrel_status (*)(Params...);
};

#define TANDREL_CHECK_PARAM(name, kind, passing, presence) \
    , CParameter<InterfaceKind::kind, InterfacePassing::passing>
#define TANDREL_CHECK_METHOD(method, result, params)                                         \
    static_assert(                                                                           \
        std::is_same_v<                                                                      \
            decltype(&tandrel_##method),                                                     \
            CFunction<Results::type<InterfaceKind::result>, tandrel_engine * params>::type>, \
        "tandrel_" #method " differs from the interface description");
TANDREL_INTERFACE_METHODS(TANDREL_CHECK_METHOD, TANDREL_CHECK_PARAM)
#undef TANDREL_CHECK_METHOD
#undef TANDREL_CHECK_PARAM

}  // namespace
