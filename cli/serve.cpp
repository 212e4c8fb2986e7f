// The out-of-process host: JSON-RPC 2.0 on standard input and output, and single calls.
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <new>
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
#include "rpc_envelope.h"
#include "serve_connection.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

/// The backend of `serve` whose boxes the client answers.
constexpr const char* kClientBackend = "client";

/// The methods of the connection itself, beside the engine's: cancelling a request (which
/// the reader acts on as it reads it) and setting the run limits for the rest of the
/// connection; and the member of a request that sets them for that request alone.
constexpr const char* kCancelMethod = "$/cancelRequest";
constexpr const char* kSetLimitsMethod = "$/setLimits";
constexpr const char* kLimitsMember = "limits";
constexpr const char* kLimitsProblem =
    "limits are an object of maxSteps (a whole number from 1 to 2^53) and timeout (seconds "
    "above 0, at most a year), "
    "each a number or null";

// Reads the members maxSteps and timeout of `object` over `limits`: a number sets that limit,
// null removes it, a member left out keeps it. False for anything else.
bool readLimits(const json::Value& object, RunLimits& limits) {
    if (!object.object()) return false;
    for (const auto& [name, value] : *object.object()) {
        const json::Number* number = value.number();
        if (name == "maxSteps" && value.isNull()) {
            limits.maxSteps.reset();
        } else if (name == "maxSteps" && number && stepLimitFrom(number->text)) {
            limits.maxSteps = stepLimitFrom(number->text);
        } else if (name == "timeout" && value.isNull()) {
            limits.timeout.reset();
        } else if (name == "timeout" && number && number->value() &&
                   timeoutFrom(*number->value())) {
            limits.timeout = timeoutFrom(*number->value());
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

using rpc::failed;
using rpc::Outcome;
using rpc::succeeded;

/// Answers the lines of one connection on one engine.
class Session {
public:
    Session(MainT& engine, ServeConnection& connection, RunLimits limits, std::size_t maxLineBytes)
        : engine_(engine), connection_(connection), limits_(limits), maxLineBytes_(maxLineBytes) {
        engine_.setLimits(limits_);
    }

    /// The response line to one line of input; nothing when none is sent.
    std::optional<std::string> answer(QueuedLine line) {
        switch (line.kind) {
            case QueuedLine::Kind::tooLong:
                return rpc::errorLine(
                    rpc::kNullId, rpc::kInvalidRequest,
                    "request line longer than " + std::to_string(maxLineBytes_) + " bytes");
            case QueuedLine::Kind::tooManyValues:
                return rpc::errorLine(
                    rpc::kNullId, rpc::kInvalidRequest,
                    "request line of more than " + std::to_string(kMaxRequestValues) + " values");
            case QueuedLine::Kind::notJson:
                return rpc::errorLine(rpc::kNullId, rpc::kParseError, "parse error");
            case QueuedLine::Kind::outOfMemory:
                return rpc::errorLine(rpc::kNullId, rpc::kInternalError,
                                      "not enough memory to read the request");
            case QueuedLine::Kind::parsed: break;
        }
        return rpc::answerMessage(std::move(line.message), line.writtenIds,
                                  [this](const rpc::Envelope& request, std::size_t index) {
                                      return answerRequest(request, index);
                                  });
    }

private:
    std::optional<Outcome> answerRequest(const rpc::Envelope& request, std::size_t index) {
        Outcome outcome = failed(rpc::kRequestCancelled, "request cancelled");
        if (connection_.begin(index)) {
            Outcome done = performGuarded(request);
            // A run-time failure of a cancelled request is the interrupt (or a box given up).
            if (!connection_.end() || done.errorCode != rpc::kRuntimeFailure)
                outcome = std::move(done);
        }
        if (request.notification) return std::nullopt;
        return outcome;
    }

    Outcome performGuarded(const rpc::Envelope& request) {
        try {
            return perform(request);
        } catch (const std::bad_alloc&) {
            return failed(rpc::kInternalError, "not enough memory to answer the request");
        }
    }

    Outcome perform(const rpc::Envelope& request) {
        const std::string& name = *request.method;
        if (name == kCancelMethod) return succeeded(nullptr);
        if (name == kSetLimitsMethod) return setLimits(request.params);
        RunLimits own = limits_;
        const json::Value* limits = request.request->member(kLimitsMember);
        if (limits && !readLimits(*limits, own)) return failed(rpc::kInvalidParams, kLimitsProblem);
        RequestLimits restore(engine_, limits_);
        engine_.setLimits(own);
        return dispatch(name, request.params);
    }

    Outcome setLimits(const json::Value* params) {
        RunLimits updated = limits_;
        if (!params || !readLimits(*params, updated))
            return failed(rpc::kInvalidParams, kLimitsProblem);
        limits_ = updated;
        engine_.setLimits(limits_);
        return succeeded(limitsJson(limits_));
    }

    // Calls the engine's method `name` with its parameters by position (an array) or by name
    // (an object).
    Outcome dispatch(const std::string& name, json::Value* params) {
        static const json::Array kNoParams;
        try {
            if (auto* named = params ? std::get_if<json::Object>(&params->data) : nullptr)
                return succeeded(callMethodByName(engine_, name, std::move(*named)));
            return succeeded(callMethod(engine_, name,
                                        params && params->array() ? *params->array() : kNoParams));
        } catch (const UnknownMethod& e) {
            return failed(rpc::kMethodNotFound, e.what());
        } catch (const BadParams& e) {
            return failed(rpc::kInvalidParams, e.what());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            return failed(rpc::kRuntimeFailure, e.what());
        }
    }

    MainT& engine_;
    ServeConnection& connection_;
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
    giveDatabaseDrivers(engine, inv.databaseEnabled);
    Session session(engine, connection, limits, *maxBytes);
    connection.start(engine);
    while (std::optional<QueuedLine> line = connection.next()) {
        std::optional<std::string> reply;
        try {
            reply = session.answer(std::move(*line));
        } catch (const std::bad_alloc&) {
            reply = rpc::errorLine(rpc::kNullId, rpc::kInternalError,
                                   "not enough memory to answer the request");
        }
        if (reply) connection.sendLine(*reply);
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
    giveDatabaseDrivers(engine, inv.databaseEnabled);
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
