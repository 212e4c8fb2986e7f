// The JSON-RPC 2.0 envelope shared by the host protocol and the language server: error codes,
// responses, notifications and the reading of a request's id, method and parameters.
#pragma once

#include <optional>
#include <string>

#include "platform/json.h"

namespace tandrel::cli::rpc {

/// The error codes of JSON-RPC 2.0, and -32800, a cancelled request (the language-server code).
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kRequestCancelled = -32800;

/// A response carrying `result` for the request `id`.
json::Value result(const json::Value& id, json::Value value);
/// An error response for the request `id` (null when the request had none that can be named).
json::Value error(const json::Value& id, int code, const std::string& message);
/// A request `method` with `params` under `id`, for requests a server sends its client.
json::Value request(const json::Value& id, const std::string& method, json::Value params);
/// A notification, a message that expects no answer.
json::Value notification(const std::string& method, json::Value params);

/// A request or notification as read from one message.
struct Request {
    /// The id as the client wrote it (a number keeps its very digits); null when none.
    json::Value id;
    /// Whether the message has an id and so is answered.
    bool answered = false;
    std::string method;
    /// The params member; null when absent.
    json::Value params;
};

/// The request in `message`; nothing when it is no valid request (its `id` is then the one
/// to name in the error, null when it cannot be named).
std::optional<Request> readRequest(const json::Value& message, json::Value& id);

/// `text` as the id key of a request: its id written as JSON; empty for a notification or an
/// id that is neither a string nor a number.
std::string idKeyOf(const json::Value* id);

}  // namespace tandrel::cli::rpc
