// The connection of `serve`: requests read on a thread of their own, so that a cancellation
// and the client's answers to the server's own requests arrive while a method runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/json.h"
#include "request_lines.h"
#include "tandrel/engine.h"

namespace tandrel::cli {

/// One request line, waiting in order for its answer.
struct QueuedRequest {
    /// The parsed line; empty when it is not JSON (or was too long).
    std::optional<json::Value> message;
    /// The line was longer than the limit.
    bool tooLong = false;
    /// The request's id as JSON text; empty for a notification.
    std::string idKey;
    /// A cancellation for this request came before it started.
    bool cancelled = false;
};

/// What became of a request that the server sent to the client.
struct ClientAnswer {
    enum Kind { result, error, inputEnded, cancelled };
    Kind kind = inputEnded;
    /// The result, or the error object.
    json::Value value;
    /// The id of the server's request.
    std::string id;
};

/// Reads request lines on its own thread. `$/cancelRequest` notifications take effect at
/// once: a request still waiting is marked, the one running is interrupted (and a box it
/// waits on is given up). Responses to the server's requests go to the one waiting for them.
/// Everything else waits in order for the calling thread, which answers it.
class ServeConnection {
public:
    ServeConnection(int inputFd, std::size_t maxLineBytes)
        : inputFd_(inputFd), maxLineBytes_(maxLineBytes) {}
    /// Waits for the reader, which ends with the input.
    ~ServeConnection();
    ServeConnection(const ServeConnection&) = delete;
    ServeConnection& operator=(const ServeConnection&) = delete;

    /// Starts reading; `engine` is the one whose runs a cancellation interrupts.
    void start(MainT& engine);

    /// The next request in order; nothing once the input has ended and every request is
    /// taken.
    std::optional<QueuedRequest> next();
    /// The request with id `idKey` starts running (an empty key: a notification).
    void started(const std::string& idKey);
    /// The running request has ended; whether a cancellation reached it.
    bool finished();
    /// Whether a cancellation reached the running request.
    bool runningCancelled();

    /// Sends a request `method` with `params` to the client and waits for its response, the
    /// end of the input, or a cancellation of the running request. The answer's `id` is the
    /// id the request went out with.
    ClientAnswer ask(const std::string& method, json::Value params);
    /// Writes one message (a response or a notification) as a line on standard output.
    void send(const json::Value& message);

private:
    void readLines();
    void take(RequestLine line);
    void cancel(const std::string& idKey);

    int inputFd_;
    std::size_t maxLineBytes_;
    MainT* engine_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<QueuedRequest> queue_;
    bool inputEnded_ = false;
    /// The running request: its id and a serial number that tells one run from the next.
    std::optional<std::string> running_;
    std::uint64_t runningSerial_ = 0;
    bool runningCancelled_ = false;
    /// The id of the server's request waiting for the client, and its response when it came.
    std::optional<std::string> awaitedId_;
    std::optional<json::Value> awaitedResponse_;
    std::uint64_t lastClientRequest_ = 0;
    std::thread reader_;
};

}  // namespace tandrel::cli
