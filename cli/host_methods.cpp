// The table of the engine's public methods for the host protocol, in interface order.
#include "host_methods.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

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

struct Method {
    const char* name;
    std::vector<std::string> kinds;
    std::size_t required;
    std::function<json::Value(MainT&, const Params&)> call;
};

const std::vector<Method>& methods() {
    static const std::vector<Method> table = {
        {"add_var",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) {
             e.add_var(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"get_var",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.get_var(text(p, 0))); }},
        {"set_prp",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) {
             e.set_prp(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"get_prp",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.get_prp(text(p, 0))); }},
        {"Run",
         {"text"},
         1,
         [](MainT& e, const Params& p) {
             e.Run(text(p, 0));
             return json::Value();
         }},
        {"RunC",
         {"text"},
         1,
         [](MainT& e, const Params& p) {
             e.RunC(text(p, 0));
             return json::Value();
         }},
        {"Exec",
         {"list", "bool"},
         0,
         [](MainT& e, const Params& p) {
             LineList lines = list(p, 0);
             e.Exec(lines, optionalInt16(p, 1) != 0);
             return byRef(nullptr, {{"collinha", out(lines)}});
         }},
        {"Eval2", {"text"}, 1, [](MainT& e, const Params& p) { return out(e.Eval2(text(p, 0))); }},
        {"FormatEval",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.FormatEval(text(p, 0))); }},
        {"EvalFunc",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.EvalFunc(text(p, 0))); }},
        {"Resolve",
         {"text"},
         1,
         [](MainT& e, const Params& p) {
             Text linha = text(p, 0);
             Value result = e.Resolve(linha);
             return byRef(out(result), {{"linha", out(linha)}});
         }},
        {"EvalEQ",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.EvalEQ(text(p, 0))); }},
        {"Execute_System",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.Execute_System(text(p, 0))); }},
        {"Execute_Numeric",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.Execute_Numeric(text(p, 0))); }},
        {"Execute_String",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.Execute_String(text(p, 0))); }},
        {"Execute_Form",
         {"text", "int"},
         2,
         [](MainT& e, const Params& p) { return out(e.Execute_Form(text(p, 0), int16(p, 1))); }},
        {"Execute_Printer",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.Execute_Printer(text(p, 0))); }},
        {"EvalProp",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return out(e.EvalProp(text(p, 0))); }},
        {"GetDir", {}, 0, [](MainT& e, const Params&) { return out(e.GetDir()); }},
        {"Tipo", {"text"}, 1, [](MainT& e, const Params& p) { return out(e.Tipo(text(p, 0))); }},
        {"validVar",
         {"text"},
         1,
         [](MainT& e, const Params& p) { return outBool(e.validVar(text(p, 0))); }},
        {"SplitFile",
         {"text", "list"},
         1,
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 1);
             e.SplitFile(text(p, 0), matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"showError",
         {"int", "int"},
         2,
         [](MainT& e, const Params& p) {
             e.showError(int16(p, 0), int16(p, 1));
             return json::Value();
         }},
        {"get_args",
         {"text", "list"},
         1,
         [](MainT& e, const Params& p) {
             ArgList args = list(p, 1);
             int16_t n = e.get_args(text(p, 0), args);
             return byRef(out(n), {{"cArgs", out(args)}});
         }},
        {"InStr2",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) { return outBool(e.InStr2(text(p, 0), text(p, 1))); }},
        {"PreCompiler",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) { return outBool(e.PreCompiler(text(p, 0), text(p, 1))); }},
        {"Replace2",
         {"text", "text", "text", "int", "int"},
         3,
         [](MainT& e, const Params& p) {
             return out(e.Replace2(text(p, 0), text(p, 1), text(p, 2), optionalInt16(p, 3),
                                   optionalInt16(p, 4)));
         }},
        {"Replace3",
         {"text", "text", "text"},
         3,
         [](MainT& e, const Params& p) {
             return out(e.Replace3(text(p, 0), text(p, 1), text(p, 2)));
         }},
        {"CountChar",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) {
             Text linha = text(p, 0);
             Text ch = text(p, 1);
             Value n = e.CountChar(linha, ch);
             return byRef(out(n), {{"linha", out(linha)}, {"char", out(ch)}});
         }},
        {"Join",
         {"text", "text"},
         2,
         [](MainT& e, const Params& p) {
             e.Join(text(p, 0), text(p, 1));
             return json::Value();
         }},
        {"AAdd",
         {"text", "list"},
         1,
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 1);
             e.AAdd(text(p, 0), matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"AClear",
         {"list"},
         0,
         [](MainT& e, const Params& p) {
             LineList matriz = list(p, 0);
             e.AClear(matriz);
             return byRef(nullptr, {{"matriz", out(matriz)}});
         }},
        {"DelCollection",
         {"list"},
         0,
         [](MainT& e, const Params& p) {
             ArgList col = list(p, 0);
             e.DelCollection(col);
             return byRef(nullptr, {{"col", out(col)}});
         }},
        {"GetVersion", {}, 0, [](MainT& e, const Params&) { return out(e.GetVersion()); }},
    };
    return table;
}

const Method* find(const std::string& name) {
    for (const Method& m : methods())
        if (name == m.name) return &m;
    return nullptr;
}

}  // namespace

json::Value callMethod(MainT& engine, const std::string& method, const json::Array& params) {
    const Method* m = find(method);
    if (!m) throw UnknownMethod("unknown method: " + method);
    if (params.size() < m->required) throw BadParams("missing parameters");
    expectAtMost(params, m->kinds.size());
    return m->call(engine, params);
}

std::vector<std::string> parameterKinds(const std::string& method, bool& known) {
    const Method* m = find(method);
    known = m != nullptr;
    return m ? m->kinds : std::vector<std::string>{};
}

}  // namespace tandrel::cli
