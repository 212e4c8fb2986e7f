// The table of the engine's public methods for the host protocol, in interface order.
#include "host_methods.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "compile_source.h"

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
        auto refusal = engine.lastPrecompilerRefusal();
        std::string reason = refusal ? toUtf8(refusal->message) : "no reason given";
        if (refusal && refusal->line > 0)
            reason += " (line " + std::to_string(refusal->line) + " of the source)";
        throw BadParams("the precompiler refused the source: " + reason);
    }
    json::Array a;
    for (const Text& line : *lines) a.emplace_back(toUtf8(line));
    return a;
}

const std::vector<Method>& methods() {
    static const std::vector<Method> table = {
        {"add_var",
         {{"nome", "text"}, {"valor", "text"}},
         2,
         "none",
         [](MainT& e, const Params& p) {
             e.add_var(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"get_var",
         {{"nome", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.get_var(text(p, 0))); }},
        {"set_prp",
         {{"nome", "text"}, {"valor", "text"}},
         2,
         "none",
         [](MainT& e, const Params& p) {
             e.set_prp(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"get_prp",
         {{"nome", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.get_prp(text(p, 0))); }},
        {"Run",
         {{"file", "text"}},
         1,
         "none",
         [](MainT& e, const Params& p) {
             e.Run(text(p, 0));
             return json::Value();
         }},
        {"RunC",
         {{"file", "text"}},
         1,
         "none",
         [](MainT& e, const Params& p) {
             e.RunC(text(p, 0));
             return json::Value();
         }},
        {"Exec",
         {{"collinha", "list", true}, {"inIDE", "bool"}},
         0,
         "none",
         [](MainT& e, const Params& p) {
             LineList lines = list(p, 0);
             e.Exec(lines, optionalInt16(p, 1) != 0);
             return byRef(nullptr, {{"collinha", out(lines)}});
         }},
        {"Eval2",
         {{"expr", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.Eval2(text(p, 0))); }},
        {"FormatEval",
         {{"expr", "text"}},
         1,
         "text",
         [](MainT& e, const Params& p) { return out(e.FormatEval(text(p, 0))); }},
        {"EvalFunc",
         {{"linha", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.EvalFunc(text(p, 0))); }},
        {"Resolve",
         {{"linha", "text", true}},
         1,
         "value",
         [](MainT& e, const Params& p) {
             Text linha = text(p, 0);
             Value result = e.Resolve(linha);
             return byRef(out(result), {{"linha", out(linha)}});
         }},
        {"EvalEQ",
         {{"expr", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.EvalEQ(text(p, 0))); }},
        {"Execute_System",
         {{"funçãow", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.Execute_System(text(p, 0))); }},
        {"Execute_Numeric",
         {{"funçãow", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.Execute_Numeric(text(p, 0))); }},
        {"Execute_String",
         {{"funçãow", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.Execute_String(text(p, 0))); }},
        {"Execute_Form",
         {{"funçãow", "text"}, {"instance", "int"}},
         2,
         "value",
         [](MainT& e, const Params& p) { return out(e.Execute_Form(text(p, 0), int16(p, 1))); }},
        {"Execute_Printer",
         {{"funçãow", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.Execute_Printer(text(p, 0))); }},
        {"EvalProp",
         {{"linha", "text"}},
         1,
         "value",
         [](MainT& e, const Params& p) { return out(e.EvalProp(text(p, 0))); }},
        {"GetDir", {}, 0, "value", [](MainT& e, const Params&) { return out(e.GetDir()); }},
        {"Tipo",
         {{"nome", "text"}},
         1,
         "int",
         [](MainT& e, const Params& p) { return out(e.Tipo(text(p, 0))); }},
        {"validVar",
         {{"name", "text"}},
         1,
         "bool",
         [](MainT& e, const Params& p) { return outBool(e.validVar(text(p, 0))); }},
        {"SplitFile",
         {{"file", "text"}, {"matriz", "list", true}},
         1,
         "none",
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 1);
             e.SplitFile(text(p, 0), matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"showError",
         {{"n", "int"}, {"linha", "int"}},
         2,
         "none",
         [](MainT& e, const Params& p) {
             e.showError(int16(p, 0), int16(p, 1));
             return json::Value();
         }},
        {"get_args",
         {{"linha", "text"}, {"cArgs", "list", true}},
         1,
         "int",
         [](MainT& e, const Params& p) {
             ArgList args = list(p, 1);
             int16_t n = e.get_args(text(p, 0), args);
             return byRef(out(n), {{"cArgs", out(args)}});
         }},
        {"InStr2",
         {{"String1", "text"}, {"String2", "text"}},
         2,
         "bool",
         [](MainT& e, const Params& p) { return outBool(e.InStr2(text(p, 0), text(p, 1))); }},
        {"PreCompiler",
         {{"arq_origem", "text"}, {"arq_destino", "text"}},
         2,
         "bool",
         [](MainT& e, const Params& p) { return outBool(e.PreCompiler(text(p, 0), text(p, 1))); }},
        {"Replace2",
         {{"expression", "text"},
          {"Find", "text"},
          {"ReplaceWith", "text"},
          {"Start", "int"},
          {"Count", "int"}},
         3,
         "text",
         [](MainT& e, const Params& p) {
             return out(e.Replace2(text(p, 0), text(p, 1), text(p, 2), optionalInt16(p, 3),
                                   optionalInt16(p, 4)));
         }},
        {"Replace3",
         {{"expression", "text"}, {"what", "text"}, {"ReplaceWith", "text"}},
         3,
         "value",
         [](MainT& e, const Params& p) {
             return out(e.Replace3(text(p, 0), text(p, 1), text(p, 2)));
         }},
        {"CountChar",
         {{"linha", "text", true}, {"char", "text", true}},
         2,
         "value",
         [](MainT& e, const Params& p) {
             Text linha = text(p, 0);
             Text ch = text(p, 1);
             Value n = e.CountChar(linha, ch);
             return byRef(out(n), {{"linha", out(linha)}, {"char", out(ch)}});
         }},
        {"Join",
         {{"arq_origem", "text"}, {"arq_destino", "text"}},
         2,
         "none",
         [](MainT& e, const Params& p) {
             e.Join(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"AAdd",
         {{"elemento", "text"}, {"matriz", "list", true}},
         1,
         "none",
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 1);
             e.AAdd(text(p, 0), matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"AClear",
         {{"matriz", "list", true}},
         0,
         "none",
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 0);
             e.AClear(matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"DelCollection",
         {{"col", "list", true}},
         0,
         "none",
         [](MainT& e, const Params& p) {
             ArgList col = list(p, 0);
             e.DelCollection(col);
             return byRef(nullptr, {{"col", out(col)}});
         }},
        {"GetVersion", {}, 0, "text", [](MainT& e, const Params&) { return out(e.GetVersion()); }},
        // Helpers of the protocol itself, beside the engine's interface.
        {"tandrel/compileLine", {{"source", "text"}}, 1, "lines", compileLine},
        {"rpc.discover",
         {},
         0,
         "document",
         [](MainT& e, const Params&) { return discoveryDocument(e); }},
    };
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

json::Value callMethodByName(MainT& engine, const std::string& method, const json::Object& params) {
    const Method* m = find(method);
    if (!m) throw UnknownMethod("unknown method: " + method);
    std::vector<const json::Value*> given(m->params.size(), nullptr);
    for (const auto& [name, value] : params) {
        auto named = std::find_if(m->params.begin(), m->params.end(),
                                  [&](const Param& p) { return name == p.name; });
        if (named == m->params.end()) throw BadParams("no parameter named " + name);
        const json::Value*& slot = given[static_cast<std::size_t>(named - m->params.begin())];
        if (slot) throw BadParams("parameter " + name + " given twice");
        slot = &value;
    }
    std::size_t count = m->required;
    for (std::size_t i = 0; i < given.size(); ++i)
        if (given[i]) count = std::max(count, i + 1);
    Params positional;
    for (std::size_t i = 0; i < count; ++i) {
        if (given[i]) {
            positional.push_back(*given[i]);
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
