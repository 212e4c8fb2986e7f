// The out-of-process host: JSON-RPC 2.0 on standard input and output, and single calls.
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client_platform.h"
#include "commands.h"
#include "host_methods.h"
#include "limit_options.h"
#include "platform/json.h"
#include "request_lines.h"
#include "serve_connection.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

/// JSON-RPC error codes; 1 is the engine's run-time failure, -32800 a cancelled request (the
/// language-server code).
constexpr int kRuntimeFailure = 1;
constexpr int kRequestCancelled = -32800;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

/// The backend of `serve` whose boxes the client answers.
constexpr const char* kClientBackend = "client";

/// The method that sets the run limits for the rest of the connection, and the member of a
/// request that sets them for that request alone.
constexpr const char* kSetLimitsMethod = "$/setLimits";
constexpr const char* kLimitsMember = "limits";
constexpr const char* kLimitsProblem =
    "limits are an object of maxSteps (a whole number from 1) and timeout (seconds above 0), "
    "each a number or null";

json::Value errorMessage(const json::Value& id, int code, const std::string& message) {
    return json::Object{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"error", json::Object{{"code", code}, {"message", message}}}};
}

/// The answer to one request line: the message, whether it is sent (requests with an id
/// only), and its error code (0 for a result).
struct Reply {
    json::Value message;
    bool send = true;
    int errorCode = 0;
};

Reply error(const json::Value& id, int code, const std::string& message, bool send = true) {
    return {errorMessage(id, code, message), send, code};
}

std::optional<double> numberOf(const json::Value& value) {
    return value.number() ? value.number()->value() : std::nullopt;
}

// Reads the members maxSteps and timeout of `object` over `limits`: a number sets that limit,
// null removes it, a member left out keeps it. False for anything else.
bool readLimits(const json::Value& object, RunLimits& limits) {
    if (!object.object()) return false;
    for (const auto& [name, value] : *object.object()) {
        std::optional<double> number = numberOf(value);
        if (name == "maxSteps" && value.isNull()) {
            limits.maxSteps.reset();
        } else if (name == "maxSteps" && number && stepLimitFrom(*number)) {
            limits.maxSteps = stepLimitFrom(*number);
        } else if (name == "timeout" && value.isNull()) {
            limits.timeout.reset();
        } else if (name == "timeout" && number && timeoutFrom(*number)) {
            limits.timeout = timeoutFrom(*number);
        } else {
            return false;
        }
    }
    return true;
}

// The limits as the client writes them: the timeout in seconds, in the shortest digits.
json::Value limitsJson(const RunLimits& limits) {
    json::Value steps, seconds;
    if (limits.maxSteps) steps = json::Number{std::to_string(*limits.maxSteps)};
    if (limits.timeout) {
        char digits[32];
        double value = static_cast<double>(limits.timeout->count()) / 1000;
        seconds = json::Number{
            std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr)};
    }
    return json::Object{{"maxSteps", steps}, {"timeout", seconds}};
}

/// Puts the connection's limits back when a request with limits of its own ends.
class RequestLimits {
public:
    RequestLimits(MainT& engine, const RunLimits& connection)
        : engine_(engine), connection_(connection) {}
    ~RequestLimits() { engine_.setLimits(connection_); }
    RequestLimits(const RequestLimits&) = delete;
    RequestLimits& operator=(const RequestLimits&) = delete;

private:
    MainT& engine_;
    const RunLimits& connection_;
};

/// Answers the requests of one connection on one engine.
class Session {
public:
    Session(MainT& engine, RunLimits limits, std::size_t maxLineBytes)
        : engine_(engine), limits_(limits), maxLineBytes_(maxLineBytes) {
        engine_.setLimits(limits_);
    }

    Reply answer(const QueuedRequest& queued) {
        if (queued.tooLong)
            return error(nullptr, kInvalidRequest,
                         "request line longer than " + std::to_string(maxLineBytes_) + " bytes");
        if (!queued.message) return error(nullptr, kParseError, "parse error");
        const json::Value& request = *queued.message;
        const json::Value* id = request.member("id");
        bool idValid = !id || id->isNull() || id->string() || id->number();
        // The id goes back as the client wrote it (a number with its very digits); one that
        // is not a string, a number or null cannot be answered, so the error names none.
        json::Value idValue = id && idValid ? *id : json::Value();
        const json::Value* version = request.member("jsonrpc");
        const json::Value* method = request.member("method");
        const json::Value* params = request.member("params");
        if (!request.object() || !version || !version->string() || *version->string() != "2.0" ||
            !method || !method->string() ||
            (params && !params->array() && !params->object() && !params->isNull()) || !idValid)
            return error(idValue, kInvalidRequest, "invalid request");
        bool send = id != nullptr;
        if (queued.cancelled) return error(idValue, kRequestCancelled, "request cancelled", send);
        const std::string& name = *method->string();
        // The reader has acted on a cancellation already; one sent with an id is answered.
        if (name == "$/cancelRequest") return {result(idValue, nullptr), send};
        if (name == kSetLimitsMethod) {
            RunLimits updated = limits_;
            if (!params || !readLimits(*params, updated))
                return error(idValue, kInvalidParams, kLimitsProblem, send);
            limits_ = updated;
            engine_.setLimits(limits_);
            return {result(idValue, limitsJson(limits_)), send};
        }
        // Named parameters are a valid request, but this host only takes them by position.
        if (params && params->object())
            return error(idValue, kInvalidParams,
                         "params must be positional (an array in interface order)", send);
        RunLimits own = limits_;
        const json::Value* limits = request.member(kLimitsMember);
        if (limits && !readLimits(*limits, own))
            return error(idValue, kInvalidParams, kLimitsProblem, send);
        RequestLimits restore(engine_, limits_);
        engine_.setLimits(own);
        json::Array args = params && params->array() ? *params->array() : json::Array{};
        try {
            return {result(idValue, callMethod(engine_, name, args)), send};
        } catch (const UnknownMethod& e) {
            return error(idValue, kMethodNotFound, e.what(), send);
        } catch (const BadParams& e) {
            return error(idValue, kInvalidParams, e.what(), send);
        } catch (const std::exception& e) {
            return error(idValue, kRuntimeFailure, e.what(), send);
        }
    }

private:
    static json::Value result(const json::Value& id, json::Value value) {
        return json::Object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}};
    }

    MainT& engine_;
    RunLimits limits_;
    std::size_t maxLineBytes_;
};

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
    ServeConnection connection(STDIN_FILENO, *maxBytes);
    // A host talks to the server through pipes and cannot answer a box on a terminal or a
    // desktop, so those are used only when asked for with --ui; with --ui client the host
    // answers them itself.
    Invocation served = inv;
    if (!inv.uiGiven) served.ui = "headless";
    std::unique_ptr<Platform> platform;
    if (served.ui == kClientBackend)
        platform = std::make_unique<ClientPlatform>(connection);
    else
        platform = chosenPlatform(served);
    if (!platform) return kExitUsage;
    MainT engine(*platform);
    engine.setIntermediateDir(userIntermediateFolder());
    Session session(engine, limits, *maxBytes);
    connection.start(engine);
    while (auto request = connection.next()) {
        connection.started(request->idKey);
        Reply reply = session.answer(*request);
        // A run-time failure of a cancelled request is the interrupt (or a box given up).
        if (connection.finished() && reply.errorCode == kRuntimeFailure) {
            const json::Value* id = request->message->member("id");
            reply =
                error(id ? *id : json::Value(), kRequestCancelled, "request cancelled", reply.send);
        }
        if (reply.send) connection.send(reply.message);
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
    engine.setIntermediateDir(userIntermediateFolder());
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
