// The JSON-RPC 2.0 envelope: responses, notifications and requests as messages.
#include "json_rpc.h"

namespace tandrel::cli::rpc {

json::Value result(const json::Value& id, json::Value value) {
    return json::Object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(value)}};
}

json::Value error(const json::Value& id, int code, const std::string& message) {
    return json::Object{{"jsonrpc", "2.0"},
                        {"id", id},
                        {"error", json::Object{{"code", code}, {"message", message}}}};
}

json::Value request(const json::Value& id, const std::string& method, json::Value params) {
    return json::Object{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

json::Value notification(const std::string& method, json::Value params) {
    return json::Object{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// Works out `id` before judging the rest, so that a caller refusing a malformed message can still
// name the request it answers.
std::optional<Request> readRequest(const json::Value& message, json::Value& id) {
    const json::Value* idMember = message.member("id");
    // A missing id is valid here, since that is how a notification looks; an object, an array or a
    // boolean as id makes the whole message invalid.
    bool idValid = !idMember || idMember->isNull() || idMember->string() || idMember->number();
    // An id that is not a string, a number or null cannot be answered, so the error names none.
    id = idMember && idValid ? *idMember : json::Value();
    const json::Value* version = message.member("jsonrpc");
    const json::Value* method = message.member("method");
    const json::Value* params = message.member("params");
    // The null tests must stand before the dereferences of `version` and `method`. Params may be
    // absent, null, an array or an object; a bare string or number is refused.
    if (!message.object() || !version || !version->string() || *version->string() != "2.0" ||
        !method || !method->string() ||
        (params && !params->array() && !params->object() && !params->isNull()) || !idValid)
        return std::nullopt;
    // Presence of the member decides `answered`, not its value: an explicit null id still counts
    // as a request to answer.
    return Request{id, idMember != nullptr, *method->string(), params ? *params : json::Value()};
}

std::string idKeyOf(const json::Value* id) {
    // The empty key stays distinct from real ids, because an empty string id is written as two
    // quotes. The quotes also keep the string "1" apart from the number 1.
    if (!id || (!id->string() && !id->number())) return std::string();
    return json::write(*id);
}

}  // namespace tandrel::cli::rpc
