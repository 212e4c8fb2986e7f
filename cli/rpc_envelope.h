// The JSON-RPC 2.0 envelope of the host protocol: requests and batches read, responses written.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace tandrel::cli::rpc {

/// Error codes: those of JSON-RPC 2.0, 1 for the engine's run-time failure and -32800 for a
/// cancelled request (the language-server code).
constexpr int kRuntimeFailure = 1;
constexpr int kRequestCancelled = -32800;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
/// The first of the codes JSON-RPC leaves to the server: a request refused because too many
/// wait before it.
constexpr int kServerBusy = -32000;

/// The id of a response that answers no request in particular.
inline constexpr std::string_view kNullId = "null";

/// The members of one request, as far as they make it a JSON-RPC 2.0 request.
struct Envelope {
    /// Whether it is a request: an object with "jsonrpc" "2.0", a string "method", "params"
    /// an array, an object, null or absent, and an id that is a string, a number or null.
    bool valid = false;
    /// The id to answer with: as the client wrote it, or null when it has none it can be
    /// answered with.
    std::string idText{kNullId};
    /// It has no id, so it gets no response (when valid).
    bool notification = false;
    /// The request itself, for members beside these.
    const json::Value* request = nullptr;
    const std::string* method = nullptr;
    /// The parameters, which the answer may take over: the request is let go once answered.
    json::Value* params = nullptr;
};

/// Reads the envelope of `request`, whose id was written as `writtenId` (empty: no id).
Envelope readEnvelope(json::Value& request, const std::string& writtenId);

/// The requests of a message: the message itself, or each element of a batch (an array).
std::vector<const json::Value*> requestsOf(const json::Value& message);

/// What one request came to: its result, or an error code and message.
struct Outcome {
    std::optional<json::Value> result;
    int errorCode = 0;
    std::string message;
};
Outcome succeeded(json::Value result);
Outcome failed(int code, std::string message);

/// The outcome of one valid request of a message, or nothing when it gets no response (a
/// notification). `index` is the request's place among requestsOf(message).
using RequestAnswer =
    std::function<std::optional<Outcome>(const Envelope& request, std::size_t index)>;

/// The response line to a message, a request or a batch of them, whose requests' ids were
/// written as `writtenIds`: `answer` for each valid request in turn, the invalid-request
/// error for the others. A batch is answered with the array of its responses, nothing when
/// none is sent, and one error when it is empty. Each request is let go once answered,
/// before its response is written, so that a large request and its large response are not
/// held both as text.
std::optional<std::string> answerMessage(json::Value message,
                                         const std::vector<std::string>& writtenIds,
                                         const RequestAnswer& answer);

/// Keeps, while a message is parsed, the ids of its requests exactly as written, so that each
/// response carries its id as sent (an escape such as "\ud800", which has no UTF-8 form,
/// included).
class WrittenIds {
public:
    /// Options for json::parse that record the ids, with `maxValues` as the value limit.
    json::ParseOptions parseOptions(std::size_t maxValues);
    /// The written id of each request of `message` (see requestsOf), empty for none.
    std::vector<std::string> of(const json::Value& message) const;

private:
    /// The texts of the "id" members of the objects at depth 0 and at depth 1, in order.
    std::vector<std::string> atDepth_[2];
};

/// A response line with `result`.
std::string resultLine(std::string_view idText, const json::Value& result);
/// A response line with an error.
std::string errorLine(std::string_view idText, int code, const std::string& message);
/// A notification line: `method` with `params`, expecting no answer.
std::string notificationLine(const std::string& method, const json::Value& params);
/// The answer to a batch: its responses in an array, nothing when none is sent.
std::optional<std::string> batchLine(const std::vector<std::string>& responses);

}  // namespace tandrel::cli::rpc
