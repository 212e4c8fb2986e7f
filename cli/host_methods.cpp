// The table of the engine's public methods for the host protocol, made from the interface
// description, and the protocol's own helpers.
#include "host_methods.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "compile_source.h"
#include "tandrel/interface_methods.h"

namespace tandrel::cli {
namespace {

using Params = json::Array;

Text text(const Params& p, std::size_t i) {
    if (i >= p.size()) throw BadParams("missing parameter " + std::to_string(i + 1));
    const std::string* s = p[i].string();
    if (!s) throw BadParams("parameter " + std::to_string(i + 1) + " must be a string");
    return fromUtf8(*s);
}

int16_t int16(const Params& p, std::size_t i) {
    if (i >= p.size()) throw BadParams("missing parameter " + std::to_string(i + 1));
    if (const bool* b = p[i].boolean()) return *b ? -1 : 0;
    const json::Number* n = p[i].number();
    std::optional<double> d = n ? n->value() : std::nullopt;
    constexpr double kLowest = std::numeric_limits<int16_t>::min();
    constexpr double kHighest = std::numeric_limits<int16_t>::max();
    if (!d || *d != std::floor(*d) || *d < kLowest || *d > kHighest)
        throw BadParams("parameter " + std::to_string(i + 1) + " must be a 16-bit integer");
    return static_cast<int16_t>(*d);
}

int16_t optionalInt16(const Params& p, std::size_t i) { return i < p.size() ? int16(p, i) : 0; }

// A by-reference list: missing or null starts as a list with no elements.
std::vector<Text> list(const Params& p, std::size_t i) {
    std::vector<Text> out;
    if (i >= p.size() || p[i].isNull()) return out;
    const json::Array* a = p[i].array();
    if (!a) throw BadParams("parameter " + std::to_string(i + 1) + " must be an array of strings");
    out.reserve(a->size());
    for (const json::Value& v : *a) {
        const std::string* s = v.string();
        if (!s)
            throw BadParams("parameter " + std::to_string(i + 1) + " must be an array of strings");
        out.push_back(fromUtf8(*s));
    }
    return out;
}

void expectAtMost(const Params& p, std::size_t n) {
    if (p.size() > n) throw BadParams("too many parameters");
}

json::Value out(const Text& t) { return toUtf8(t); }
json::Value out(int16_t n) { return static_cast<int>(n); }
json::Value outBool(bool b) { return b ? -1 : 0; }
json::Value out(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::empty: return nullptr;
        case Value::Kind::number: return v.numberValue();
        case Value::Kind::text: return toUtf8(v.textForm());
    }
    return nullptr;
}
json::Value out(const std::vector<Text>& items) {
    if (items.empty()) return nullptr;
    json::Array a;
    a.reserve(items.size());
    for (const Text& t : items) a.emplace_back(toUtf8(t));
    return a;
}

json::Value byRef(json::Value result, json::Object refs) {
    refs.insert(refs.begin(), {"return", std::move(result)});
    return refs;
}

/// One parameter: its name in the engine's interface, its kind ("text", "int", "bool" or
/// "list"), and whether the method answers it back changed (a by-reference parameter).
struct Param {
    const char* name;
    const char* kind;
    bool byReference = false;
};

/// One method of the protocol. `result` is the kind of what it answers: "none" (null),
/// "value" (a string, a number or null), "text", "int", "bool", "lines" or "document".
/// The method list of rpc.discover is made from this table, so the two cannot differ.
struct Method {
    const char* name;
    std::vector<Param> params;
    std::size_t required;
    const char* result;
    std::function<json::Value(MainT&, const Params&)> call;
};

json::Value discoveryDocument(MainT& engine);

json::Value compileLine(MainT& engine, const Params& p) {
    std::optional<LineList> lines = compileSource(engine, text(p, 0));
    if (!lines) {
        auto refusal = lastPrecompilerRefusal(engine);
        std::string reason = refusal ? toUtf8(refusal->message) : "no reason given";
        if (refusal && refusal->line > 0)
            reason += " (line " + std::to_string(refusal->line) + " of the source)";
        throw BadParams("the precompiler refused the source: " + reason);
    }
    json::Array a;
    for (const Text& line : *lines) a.emplace_back(toUtf8(line));
    return a;
}

// One argument of an engine call, converted from its request parameter and, for a
// by-reference parameter, answered back after the call. Optional parameters that are left out
// are 0, false or an empty list; the required ones were counted before.
template <class T>
struct Argument;

template <>
struct Argument<const Text&> {
    Text held;
    Argument(const Params& p, std::size_t i) : held(text(p, i)) {}
    const Text& get() { return held; }
    json::Value answer() const { return out(held); }
};

template <>
struct Argument<Text&> : Argument<const Text&> {
    using Argument<const Text&>::Argument;
    Text& get() { return held; }
};

template <>
struct Argument<int16_t> {
    int16_t held;
    Argument(const Params& p, std::size_t i) : held(optionalInt16(p, i)) {}
    int16_t get() const { return held; }
    json::Value answer() const { return out(held); }
};

template <>
struct Argument<bool> {
    bool held;
    Argument(const Params& p, std::size_t i) : held(optionalInt16(p, i) != 0) {}
    bool get() const { return held; }
    json::Value answer() const { return outBool(held); }
};

template <>
struct Argument<std::vector<Text>&> {
    std::vector<Text> held;
    Argument(const Params& p, std::size_t i) : held(list(p, i)) {}
    std::vector<Text>& get() { return held; }
    json::Value answer() const { return out(held); }
};

json::Value answerOf(const Value& v) { return out(v); }
json::Value answerOf(const Text& t) { return out(t); }
json::Value answerOf(int16_t n) { return out(n); }
json::Value answerOf(bool b) { return outBool(b); }

/// Calls `method` with the request's parameters, converted first to last, and answers its
/// result, with each by-reference parameter after it when the method has any.
template <class R, class... A, std::size_t... I>
json::Value invoke(R (MainT::*method)(A...), MainT& engine, const Params& p,
                   [[maybe_unused]] std::span<const InterfaceParam> params,
                   std::index_sequence<I...>) {
    std::tuple<Argument<A>...> args{Argument<A>(p, I)...};
    json::Value result;
    if constexpr (std::is_void_v<R>)
        (engine.*method)(std::get<I>(args).get()...);
    else
        result = answerOf((engine.*method)(std::get<I>(args).get()...));
    json::Object refs;
    [[maybe_unused]] auto answerBack = [&refs](const InterfaceParam& param, const auto& argument) {
        if (param.passing == InterfacePassing::byReference)
            refs.emplace_back(param.name, argument.answer());
    };
    (answerBack(params[I], std::get<I>(args)), ...);
    return refs.empty() ? result : byRef(std::move(result), std::move(refs));
}

template <class R, class... A>
json::Value invoke(R (MainT::*method)(A...), MainT& engine, const Params& p,
                   std::span<const InterfaceParam> params) {
    return invoke(method, engine, p, params, std::index_sequence_for<A...>{});
}

using InterfaceCall = json::Value (*)(MainT&, const Params&, std::span<const InterfaceParam>);

/// The call of each interface method, in interface order.
constexpr InterfaceCall kInterfaceCalls[] = {
#define TANDREL_HOST_CALL(method, result, params)                              \
    [](MainT& e, const Params& p, std::span<const InterfaceParam> described) { \
        return invoke(&MainT::method, e, p, described);                        \
    },
#define TANDREL_HOST_IGNORE_PARAM(name, kind, passing, presence)
    TANDREL_INTERFACE_METHODS(TANDREL_HOST_CALL, TANDREL_HOST_IGNORE_PARAM)
#undef TANDREL_HOST_CALL
#undef TANDREL_HOST_IGNORE_PARAM
};

/// The protocol's name of a parameter or result kind.
const char* kindName(InterfaceKind kind) {
    switch (kind) {
        case InterfaceKind::none: return "none";
        case InterfaceKind::value: return "value";
        case InterfaceKind::text: return "text";
        case InterfaceKind::int16: return "int";
        case InterfaceKind::boolean: return "bool";
        case InterfaceKind::list: return "list";
    }
    return "none";
}

/// An interface method as the protocol offers it. A request may leave out the optional
/// parameters and every by-reference list (which then starts empty), so the parameters a
/// request must give are those up to the last other required one.
Method protocolMethod(const InterfaceMethod& described, InterfaceCall call) {
    Method m{described.name, {}, 0, kindName(described.result), {}};
    for (std::size_t i = 0; i < described.params.size(); ++i) {
        const InterfaceParam& param = described.params[i];
        bool byReference = param.passing == InterfacePassing::byReference;
        m.params.push_back(Param{param.name, kindName(param.kind), byReference});
        if (param.presence == InterfacePresence::required && param.kind != InterfaceKind::list)
            m.required = i + 1;
    }
    m.call = [call, params = described.params](MainT& e, const Params& p) {
        return call(e, p, params);
    };
    return m;
}

std::vector<Method> methodTable() {
    static_assert(std::size(kInterfaceCalls) == std::size(kInterfaceMethods));
    std::vector<Method> table;
    for (std::size_t i = 0; i < std::size(kInterfaceMethods); ++i)
        table.push_back(protocolMethod(kInterfaceMethods[i], kInterfaceCalls[i]));
    // Helpers of the protocol itself, beside the engine's interface.
    table.push_back({"tandrel/compileLine", {{"source", "text"}}, 1, "lines", compileLine});
    table.push_back({"rpc.discover", {}, 0, "document", [](MainT& e, const Params&) {
                         return discoveryDocument(e);
                     }});
    return table;
}

const std::vector<Method>& methods() {
    static const std::vector<Method> table = methodTable();
    return table;
}

const Method* find(const std::string& name) {
    for (const Method& m : methods())
        if (name == m.name) return &m;
    return nullptr;
}

/// The JSON schema of a parameter or result kind.
json::Value schema(const std::string& kind) {
    using json::Object;
    if (kind == "text") return Object{{"type", "string"}};
    if (kind == "int")
        return Object{{"type", "integer"},
                      {"minimum", std::numeric_limits<int16_t>::min()},
                      {"maximum", std::numeric_limits<int16_t>::max()}};
    // Booleans are answered as -1 and 0; a request may also give them as true and false.
    if (kind == "bool")
        return Object{{"type", json::Array{"integer", "boolean"}},
                      {"enum", json::Array{-1, 0, true, false}}};
    if (kind == "list")
        return Object{{"type", json::Array{"array", "null"}},
                      {"items", Object{{"type", "string"}}}};
    if (kind == "lines") return Object{{"type", "array"}, {"items", Object{{"type", "string"}}}};
    if (kind == "value") return Object{{"type", json::Array{"string", "number", "null"}}};
    if (kind == "document") return Object{{"type", "object"}};
    return Object{{"type", "null"}};
}

/// The result schema: the method's own, or with by-reference parameters an object holding it
/// as "return" and each of them after the call.
json::Value resultSchema(const Method& m) {
    json::Object properties{{"return", schema(m.result)}};
    json::Array required{"return"};
    for (const Param& param : m.params) {
        if (!param.byReference) continue;
        properties.emplace_back(param.name, schema(param.kind));
        required.emplace_back(param.name);
    }
    if (properties.size() == 1) return schema(m.result);
    return json::Object{{"type", "object"}, {"properties", properties}, {"required", required}};
}

json::Value discoveryDocument(MainT& engine) {
    json::Array list;
    for (const Method& m : methods()) {
        json::Array params;
        for (std::size_t i = 0; i < m.params.size(); ++i)
            params.emplace_back(json::Object{{"name", m.params[i].name},
                                             {"required", i < m.required},
                                             {"schema", schema(m.params[i].kind)}});
        list.emplace_back(json::Object{
            {"name", m.name},
            {"paramStructure", "either"},
            {"params", params},
            {"result", json::Object{{"name", "result"}, {"schema", resultSchema(m)}}}});
    }
    return json::Object{{"openrpc", "1.2.6"},
                        {"info", json::Object{{"title", "tandrel serve"},
                                              {"version", toUtf8(engine.GetVersion())}}},
                        {"methods", list}};
}

}  // namespace

json::Value callMethod(MainT& engine, const std::string& method, const json::Array& params) {
    const Method* m = find(method);
    if (!m) throw UnknownMethod("unknown method: " + method);
    if (params.size() < m->required) throw BadParams("missing parameters");
    expectAtMost(params, m->params.size());
    return m->call(engine, params);
}

// The parameters are taken by value: their values are moved into the positional list.
json::Value callMethodByName(MainT& engine, const std::string& method,
                             json::Object params) {  // NOLINT(performance-unnecessary-value-param)
    const Method* m = find(method);
    if (!m) throw UnknownMethod("unknown method: " + method);
    std::vector<json::Value*> given(m->params.size(), nullptr);
    for (auto& entry : params) {
        const std::string& name = entry.first;
        json::Value& value = entry.second;
        auto named = std::find_if(m->params.begin(), m->params.end(),
                                  [&](const Param& p) { return name == p.name; });
        if (named == m->params.end()) throw BadParams("no parameter named " + name);
        json::Value*& slot = given[static_cast<std::size_t>(named - m->params.begin())];
        if (slot) throw BadParams("parameter " + name + " given twice");
        slot = &value;
    }
    std::size_t count = m->required;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (given[i]) count = std::max(count, i + 1);
    Params positional;
    for (std::size_t i = 0; i < count; ++i) {
        if (given[i]) {
            positional.push_back(std::move(*given[i]));
        } else if (i < m->required) {
            throw BadParams(std::string("missing parameter ") + m->params[i].name);
        } else {
            // The optional parameters are numbers, booleans and lists: 0 and the list with
            // no elements are what they take when left out.
            bool list = std::string_view(m->params[i].kind) == "list";
            positional.push_back(list ? json::Value() : json::Value(0));
        }
    }
    return m->call(engine, positional);
}

std::vector<std::string> parameterKinds(const std::string& method, bool& known) {
    const Method* m = find(method);
    known = m != nullptr;
    std::vector<std::string> kinds;
    if (m)
        for (const Param& param : m->params) kinds.emplace_back(param.kind);
    return kinds;
}

}  // namespace tandrel::cli
