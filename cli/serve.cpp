// The out-of-process host: JSON-RPC 2.0 on standard input and output, and single calls.
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "host_methods.h"
#include "limit_options.h"
#include "platform/json.h"
#include "request_lines.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

/// JSON-RPC error codes; 1 is the engine's run-time failure.
constexpr int kRuntimeFailure = 1;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

std::string errorReply(const json::Value& id, int code, const std::string& message) {
    return json::write(json::Object{{"jsonrpc", "2.0"},
                                    {"id", id},
                                    {"error", json::Object{{"code", code}, {"message", message}}}});
}

std::string answer(MainT& engine, const std::string& line, bool& reply) {
    reply = true;
    auto request = json::parse(line);
    if (!request) return errorReply(nullptr, kParseError, "parse error");
    const json::Value* id = request->member("id");
    bool idValid = !id || id->isNull() || id->string() || id->number();
    // The id goes back as the client wrote it (a number with its very digits); one that is
    // not a string, a number or null cannot be answered, so the error names none.
    json::Value idValue = id && idValid ? *id : json::Value();
    const json::Value* version = request->member("jsonrpc");
    const json::Value* method = request->member("method");
    const json::Value* params = request->member("params");
    if (!request->object() || !version || !version->string() || *version->string() != "2.0" ||
        !method || !method->string() ||
        (params && !params->array() && !params->object() && !params->isNull()) || !idValid)
        return errorReply(idValue, kInvalidRequest, "invalid request");
    reply = id != nullptr;
    // Named parameters are a valid request, but this host only takes them by position.
    if (params && params->object())
        return errorReply(idValue, kInvalidParams,
                          "params must be positional (an array in interface order)");
    json::Array args = params && params->array() ? *params->array() : json::Array{};
    try {
        json::Value result = callMethod(engine, *method->string(), args);
        return json::write(json::Object{{"jsonrpc", "2.0"}, {"id", idValue}, {"result", result}});
    } catch (const UnknownMethod& e) {
        return errorReply(idValue, kMethodNotFound, e.what());
    } catch (const BadParams& e) {
        return errorReply(idValue, kInvalidParams, e.what());
    } catch (const std::exception& e) {
        return errorReply(idValue, kRuntimeFailure, e.what());
    }
}

/// The option of `serve` that sets the longest request line it takes.
constexpr std::string_view kMaxRequestBytesOption = "--max-request-bytes";

/// The longest request line that the arguments of `serve` ask for; nothing after printing
/// why the arguments are wrong.
std::optional<std::size_t> maxRequestLineBytes(const std::vector<std::string>& args) {
    if (args.empty()) return kDefaultMaxRequestLineBytes;
    std::size_t bytes = 0;
    if (args.size() == 2 && args[0] == kMaxRequestBytesOption) {
        const std::string& n = args[1];
        auto read = std::from_chars(n.data(), n.data() + n.size(), bytes);
        if (read.ec == std::errc() && read.ptr == n.data() + n.size() && bytes > 0) return bytes;
    }
    std::cerr << "usage: tandrel [--ui gui|terminal|headless] serve [--max-steps N] "
                 "[--timeout SECONDS] ["
              << kMaxRequestBytesOption
              << " BYTES]\n  BYTES: the longest request line, a whole number from 1 (default "
              << kDefaultMaxRequestLineBytes << ")\n";
    return std::nullopt;
}

}  // namespace

int serveCommand(const Invocation& inv) {
    std::vector<std::string> args = inv.args;
    RunLimits limits;
    if (!takeLimitOptions(args, limits)) return kExitUsage;
    auto maxBytes = maxRequestLineBytes(args);
    if (!maxBytes) return kExitUsage;
    // A host talks to the server through pipes and cannot answer a box on a terminal or a
    // desktop, so those are used only when asked for with --ui.
    Invocation served = inv;
    if (!inv.uiGiven) served.ui = "headless";
    auto platform = chosenPlatform(served);
    if (!platform) return kExitUsage;
    MainT engine(*platform);
    engine.setLimits(limits);
    RequestLineReader lines(STDIN_FILENO, *maxBytes);
    while (auto line = lines.next()) {
        std::string response;
        bool reply = true;
        if (line->tooLong)
            response =
                errorReply(nullptr, kInvalidRequest,
                           "request line longer than " + std::to_string(*maxBytes) + " bytes");
        else if (line->text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        else
            response = answer(engine, line->text, reply);
        if (reply) std::cout << response << "\n" << std::flush;
    }
    return kExitOk;
}

int callCommand(const Invocation& inv) {
    if (inv.args.empty()) {
        std::cerr << "usage: tandrel call METHOD [ARG...]\n";
        return kExitUsage;
    }
    const std::string& method = inv.args[0];
    bool known = false;
    std::vector<std::string> kinds = parameterKinds(method, known);
    if (!known) {
        std::cerr << "tandrel: unknown method '" << method << "'\n";
        return kExitUsage;
    }
    json::Array params;
    for (std::size_t i = 1; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        std::string kind = i - 1 < kinds.size() ? kinds[i - 1] : "text";
        if (kind == "int" || kind == "bool") {
            try {
                std::size_t used = 0;
                int n = std::stoi(arg, &used);
                if (used != arg.size()) throw std::invalid_argument(arg);
                params.emplace_back(n);
            } catch (const std::exception&) {
                std::cerr << "tandrel: argument " << i << " must be a decimal integer\n";
                return kExitUsage;
            }
        } else if (kind == "list") {
            auto list = json::parse(arg);
            if (!list || (!list->array() && !list->isNull())) {
                std::cerr << "tandrel: argument " << i << " must be a JSON array of strings\n";
                return kExitUsage;
            }
            params.push_back(*list);
        } else {
            params.emplace_back(arg);
        }
    }
    auto platform = chosenPlatform(inv);
    if (!platform) return kExitUsage;
    MainT engine(*platform);
    try {
        std::cout << json::write(callMethod(engine, method, params)) << "\n";
    } catch (const UnknownMethod& e) {
        std::cerr << "tandrel: " << e.what() << "\n";
        return kExitUsage;
    } catch (const BadParams& e) {
        std::cerr << "tandrel: " << e.what() << "\n";
        return kExitUsage;
    }
    return kExitOk;
}

}  // namespace tandrel::cli
