// The one description of the engine's 34 interface methods: names, parameters, how each
// parameter is passed and what each method answers, in interface order.
#pragma once

#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>

/// Every interface method of `MainT`, in interface order, as `METHOD(name, result, PARAMS)`;
/// PARAMS is a sequence (no commas between) of `PARAM("name", kind, passing, presence)`:
/// - result: none, value (a `Value`), text, int16 (a 16-bit integer), boolean;
/// - kind: text, int16, boolean, list (a `LineList` or an `ArgList`);
/// - passing: byValue, or byReference (the caller's own variable, which the method may change);
/// - presence: required, or optional (a caller may leave it out: 0, false or an empty list).
/// Parameter names are the interface's; where a language wants ASCII names, "funçãow" is
/// written funcaow. The host protocol's method table is made from this list; `MainT`, the C
/// interface and the Python module are checked against it. Adding a method means adding its
/// line here, then its body where the checks point. One method per line, so that tools in
/// other languages read the list line by line.
// clang-format off
#define TANDREL_INTERFACE_METHODS(METHOD, PARAM)                                                          \
    METHOD(add_var, none, PARAM("nome", text, byValue, required) PARAM("valor", text, byValue, required)) \
    METHOD(get_var, value, PARAM("nome", text, byValue, required))                                        \
    METHOD(set_prp, none, PARAM("nome", text, byValue, required) PARAM("valor", text, byValue, required)) \
    METHOD(get_prp, value, PARAM("nome", text, byValue, required))                                        \
    METHOD(Run, none, PARAM("file", text, byValue, required))                                             \
    METHOD(RunC, none, PARAM("file", text, byValue, required))                                            \
    METHOD(Exec, none, PARAM("collinha", list, byReference, required) PARAM("inIDE", boolean, byValue, optional)) \
    METHOD(Eval2, value, PARAM("expr", text, byValue, required))                                          \
    METHOD(FormatEval, text, PARAM("expr", text, byValue, required))                                      \
    METHOD(EvalFunc, value, PARAM("linha", text, byValue, required))                                      \
    METHOD(Resolve, value, PARAM("linha", text, byReference, required))                                   \
    METHOD(EvalEQ, value, PARAM("expr", text, byValue, required))                                         \
    METHOD(Execute_System, value, PARAM("funçãow", text, byValue, required))                              \
    METHOD(Execute_Numeric, value, PARAM("funçãow", text, byValue, required))                             \
    METHOD(Execute_String, value, PARAM("funçãow", text, byValue, required))                              \
    METHOD(Execute_Form, value, PARAM("funçãow", text, byValue, required) PARAM("instance", int16, byValue, required)) \
    METHOD(Execute_Printer, value, PARAM("funçãow", text, byValue, required))                             \
    METHOD(EvalProp, value, PARAM("linha", text, byValue, required))                                      \
    METHOD(GetDir, value, )                                                                               \
    METHOD(Tipo, int16, PARAM("nome", text, byValue, required))                                           \
    METHOD(validVar, boolean, PARAM("name", text, byValue, required))                                     \
    METHOD(SplitFile, none, PARAM("file", text, byValue, required) PARAM("matriz", list, byReference, optional)) \
    METHOD(showError, none, PARAM("n", int16, byValue, required) PARAM("linha", int16, byValue, required)) \
    METHOD(get_args, int16, PARAM("linha", text, byValue, required) PARAM("cArgs", list, byReference, optional)) \
    METHOD(InStr2, boolean, PARAM("String1", text, byValue, required) PARAM("String2", text, byValue, required)) \
    METHOD(PreCompiler, boolean, PARAM("arq_origem", text, byValue, required) PARAM("arq_destino", text, byValue, required)) \
    METHOD(Replace2, text, PARAM("expression", text, byValue, required) PARAM("Find", text, byValue, required) PARAM("ReplaceWith", text, byValue, required) PARAM("Start", int16, byValue, optional) PARAM("Count", int16, byValue, optional)) \
    METHOD(Replace3, value, PARAM("expression", text, byValue, required) PARAM("what", text, byValue, required) PARAM("ReplaceWith", text, byValue, required)) \
    METHOD(CountChar, value, PARAM("linha", text, byReference, required) PARAM("char", text, byReference, required)) \
    METHOD(Join, none, PARAM("arq_origem", text, byValue, required) PARAM("arq_destino", text, byValue, required)) \
    METHOD(AAdd, none, PARAM("elemento", text, byValue, required) PARAM("matriz", list, byReference, optional)) \
    METHOD(AClear, none, PARAM("matriz", list, byReference, optional))                                    \
    METHOD(DelCollection, none, PARAM("col", list, byReference, optional))                                \
    METHOD(GetVersion, text, )
// clang-format on

namespace tandrel {

/// What a parameter holds or a method answers (`none` only as an answer).
enum class InterfaceKind { none, value, text, int16, boolean, list };
/// Whether a parameter is the caller's own variable.
enum class InterfacePassing { byValue, byReference };
/// Whether a caller may leave a parameter out.
enum class InterfacePresence { required, optional };

/// One parameter of an interface method.
struct InterfaceParam {
    const char* name;
    InterfaceKind kind;
    InterfacePassing passing;
    InterfacePresence presence;
};

/// One interface method: its name, its answer and its parameters in order.
struct InterfaceMethod {
    const char* name;
    InterfaceKind result;
    std::span<const InterfaceParam> params;
};

/// One type for each kind, in the order of `InterfaceKind`, for the checks that a language's
/// methods are those described: `TypesByKind<...>::type<InterfaceKind::text>`.
template <class... Types>
struct TypesByKind {
    static_assert(sizeof...(Types) == 6, "one type for each kind");
    template <InterfaceKind kind>
    using type = typename std::tuple_element_t<static_cast<std::size_t>(kind),
                                               std::tuple<std::type_identity<Types>...>>::type;
};

namespace interface_detail {
// Each method's parameters, followed by one end entry so that no array is empty.
#define TANDREL_DESCRIBE_PARAM(name, kind, passing, presence)                              \
    InterfaceParam{name, InterfaceKind::kind, InterfacePassing::passing,                   \
                   InterfacePresence::presence},
#define TANDREL_DESCRIBE_PARAMS(method, result, params) \
    inline constexpr InterfaceParam method##Params[] = {params InterfaceParam{}};
TANDREL_INTERFACE_METHODS(TANDREL_DESCRIBE_PARAMS, TANDREL_DESCRIBE_PARAM)
#undef TANDREL_DESCRIBE_PARAMS
}  // namespace interface_detail

/// The interface methods in interface order, as the list above describes them.
inline constexpr InterfaceMethod kInterfaceMethods[] = {
#define TANDREL_DESCRIBE_METHOD(method, result, params)                                 \
    InterfaceMethod{#method, InterfaceKind::result,                                     \
                    std::span(interface_detail::method##Params,                         \
                              std::size(interface_detail::method##Params) - 1)},
    TANDREL_INTERFACE_METHODS(TANDREL_DESCRIBE_METHOD, TANDREL_DESCRIBE_PARAM)
#undef TANDREL_DESCRIBE_METHOD
#undef TANDREL_DESCRIBE_PARAM
};

static_assert(std::size(kInterfaceMethods) == 34, "the engine has 34 interface methods");

}  // namespace tandrel
