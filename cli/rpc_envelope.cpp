// Reading JSON-RPC 2.0 requests and batches, and writing their responses.
#include "rpc_envelope.h"

#include <algorithm>
#include <new>

namespace tandrel::cli::rpc {
namespace {

constexpr const char* kIdMember = "id";

// Counts repeated "id" members too, as the parser's callback records each of them; a value that is
// not an object has none.
std::size_t idMembers(const json::Value& request) {
    const json::Object* members = request.object();
    if (!members) return 0;
    return static_cast<std::size_t>(std::count_if(
        members->begin(), members->end(), [](const auto& m) { return m.first == kIdMember; }));
}

}  // namespace

// The envelope points into `request` for its method and params, so it is usable only while that
// value lives unchanged.
Envelope readEnvelope(json::Value& request, const std::string& writtenId) {
    Envelope envelope;
    const json::Value* id = request.member(kIdMember);
    // An id that is not a string, a number or null cannot be answered, so the error names none.
    bool idValid = !id || id->isNull() || id->string() || id->number();
    // The id's text as the client wrote it is preferred to writing the parsed value again, so a
    // number such as 1.0 goes back in the same spelling.
    if (id && idValid) envelope.idText = writtenId.empty() ? json::write(*id) : writtenId;
    const json::Value* version = request.member("jsonrpc");
    const json::Value* method = request.member("method");
    auto* members = std::get_if<json::Object>(&request.data);
    json::Value* params = nullptr;
    // Yields a pointer through which the params can be changed; of repeated "params" members the
    // first counts.
    if (members)
        for (auto& [name, value] : *members)
            if (name == "params" && !params) params = &value;
    envelope.valid = request.object() && version && version->string() &&
                     *version->string() == "2.0" && method && method->string() &&
                     (!params || params->array() || params->object() || params->isNull()) &&
                     idValid;
    // Only a missing id makes a notification; "id": null is present and does not.
    envelope.notification = id == nullptr;
    envelope.request = &request;
    envelope.method = method ? method->string() : nullptr;
    envelope.params = params;
    return envelope;
}

// The pointers lead into `message` and keep the batch's order. Anything but an array counts as one
// request, even when it is not an object.
std::vector<const json::Value*> requestsOf(const json::Value& message) {
    std::vector<const json::Value*> requests;
    if (const json::Array* batch = message.array())
        for (const json::Value& request : *batch) requests.push_back(&request);
    else
        requests.push_back(&message);
    return requests;
}

Outcome succeeded(json::Value result) { return {std::move(result), 0, std::string()}; }

// The absent result is what marks a failure: answerMessage() chooses between resultLine() and
// errorLine() by it.
Outcome failed(int code, std::string message) { return {std::nullopt, code, std::move(message)}; }

// Answers the requests one after another, matching writtenIds to them by position. Nothing is
// returned when no request produced an outcome. The message is taken by value because each request
// is destroyed once it has been answered.
std::optional<std::string> answerMessage(json::Value message,
                                         const std::vector<std::string>& writtenIds,
                                         const RequestAnswer& answer) {
    bool batch = message.array() != nullptr;
    // An empty batch gets one bare error object, not an array.
    if (batch && message.array()->empty())
        return errorLine(kNullId, kInvalidRequest, "invalid request");
    std::vector<json::Value*> requests;
    if (auto* elements = std::get_if<json::Array>(&message.data))
        for (json::Value& element : *elements) requests.push_back(&element);
    else
        requests.push_back(&message);
    std::vector<std::string> responses;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Envelope request =
            readEnvelope(*requests[i], i < writtenIds.size() ? writtenIds[i] : std::string());
        // An invalid request never reaches `answer`, and gets its error even when it has no id.
        std::optional<Outcome> outcome =
            request.valid ? answer(request, i) : failed(kInvalidRequest, "invalid request");
        // Taken out first because only the id is needed from here on: the reset below leaves the
        // envelope's method and params dangling, and frees the request's memory before the
        // response is written.
        std::string idText = std::move(request.idText);
        // The request (the message itself, or its element) is no longer read.
        *requests[i] = json::Value();
        if (!outcome) continue;
        std::string response;
        try {
            response = outcome->result ? resultLine(idText, *outcome->result)
                                       : errorLine(idText, outcome->errorCode, outcome->message);
        } catch (const std::bad_alloc&) {
            // A result too large to write out costs only its own response; the rest of the batch
            // is still answered.
            response = errorLine(idText, kInternalError, "not enough memory to write the response");
        }
        if (!batch) return response;
        responses.push_back(std::move(response));
    }
    return batchLine(responses);
}

// The callback holds `this`, so this object must stay in place until parsing with these options is
// over.
json::ParseOptions WrittenIds::parseOptions(std::size_t maxValues) {
    json::ParseOptions options;
    options.maxValues = maxValues;
    options.onMember = [this](int depth, const std::string& name, std::string_view written) {
        // The depth test also keeps the index within the records. In {"id":1,"params":{"id":2}}
        // the inner id is recorded at depth 1, where of() does not look for a single request.
        if (depth <= 1 && name == kIdMember) atDepth_[depth].emplace_back(written);
    };
    return options;
}

// The requests are the objects at depth 0 (a single request) or at depth 1 (the elements of a
// batch). Each records its "id" members in order, and the first is the one member() reads,
// so the records are handed out request by request.
std::vector<std::string> WrittenIds::of(const json::Value& message) const {
    std::vector<const json::Value*> requests = requestsOf(message);
    const std::vector<std::string>& recorded = atDepth_[message.array() ? 1 : 0];
    std::vector<std::string> ids;
    std::size_t next = 0;
    for (const json::Value* request : requests) {
        std::size_t count = idMembers(*request);
        // With elements holding ids 7 and 8 (repeated), none, and 9, the records are 7, 8, 9 and
        // the counts 2, 0, 1, so the result is "7", "", "9". Adding the whole count skips the
        // repeated 8, which would otherwise go to a later request.
        ids.push_back(count > 0 && next < recorded.size() ? recorded[next] : std::string());
        next += count;
    }
    return ids;
}

// idText goes in unescaped, so it must already be JSON: a string id comes with its quotes.
std::string resultLine(std::string_view idText, const json::Value& result) {
    std::string line = R"({"jsonrpc":"2.0","id":)";
    line += idText;
    line += R"(,"result":)";
    json::writeTo(line, result);
    line += '}';
    return line;
}

std::string errorLine(std::string_view idText, int code, const std::string& message) {
    std::string line = R"({"jsonrpc":"2.0","id":)";
    line += idText;
    line += R"(,"error":)";
    json::writeTo(line, json::Object{{"code", code}, {"message", message}});
    line += '}';
    return line;
}

std::string notificationLine(const std::string& method, const json::Value& params) {
    return json::write(json::Object{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// With no responses, as for a batch of notifications alone, there is no line at all rather than an
// empty array.
std::optional<std::string> batchLine(const std::vector<std::string>& responses) {
    if (responses.empty()) return std::nullopt;
    std::string line = "[";
    for (const std::string& response : responses) {
        // A size of 1 means only the bracket is there, so the first response gets no comma.
        if (line.size() > 1) line += ',';
        line += response;
    }
    line += ']';
    return line;
}

}  // namespace tandrel::cli::rpc
