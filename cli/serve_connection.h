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
#include <vector>

#include "platform/json.h"
#include "request_lines.h"
#include "tandrel/engine.h"

namespace tandrel::cli {

/// The most JSON values one request line may hold (a batch's requests together). A parsed
/// value takes some tens of bytes whatever its text, so this bounds the memory of a line of
/// short values; it is far above what any method takes (the longest list the engine runs
/// has 32,768 lines).
inline constexpr std::size_t kMaxRequestValues = 1 << 20;
/// The requests that may wait while one runs, and the memory they may hold together
/// (reckoned by `QueuedLine::footprint`). While either is reached the server reads no more
/// input: the client's writes wait instead. A line larger than the whole allowance still
/// waits alone.
inline constexpr std::size_t kMaxWaitingLines = 1024;
inline constexpr std::size_t kMaxWaitingBytes = 64 * 1024 * 1024;

/// One line of input waiting in order for its answer.
struct QueuedLine {
    enum class Kind { parsed, notJson, tooLong, tooManyValues, outOfMemory };
    Kind kind = Kind::parsed;
    /// The parsed line: a request, or a batch (an array) of requests.
    json::Value message;
    /// The id of each request of the line as the client wrote it, empty for none (see
    /// rpc::requestsOf for the requests of a line).
    std::vector<std::string> writtenIds;
    /// The memory the line is reckoned to hold: its bytes, and the largest size of a parsed
    /// value for each of its values.
    std::size_t footprint = 0;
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

    /// The next line in order, now the running one; nothing once the input has ended and
    /// every line is taken.
    std::optional<QueuedLine> next();
    /// Request `index` of the running line starts; false when a cancellation reached it
    /// first, and it is not to run.
    bool begin(std::size_t index);
    /// The request begun has ended; whether a cancellation reached it.
    bool end();
    /// Whether a cancellation reached the request running.
    bool runningCancelled();

    /// Sends a request `method` with `params` to the client and waits for its response, the
    /// end of the input, or a cancellation of the running request. The answer's `id` is the
    /// id the request went out with.
    ClientAnswer ask(const std::string& method, json::Value params);
    /// Writes one message (a response or a notification) as a line on standard output.
    void send(const json::Value& message);
    /// Writes one line, already JSON, on standard output.
    void sendLine(const std::string& line);

private:
    /// A request of a line that waits or runs: its id as JSON text (empty for none), for
    /// matching a cancellation, and whether one has come.
    struct Request {
        std::string idKey;
        bool cancelled = false;
    };
    struct Waiting {
        QueuedLine line;
        std::vector<Request> requests;
    };

    void readLines();
    bool roomToWait() const;
    void take(RequestLine line);
    void enqueue(QueuedLine line);
    void cancel(const std::string& idKey);

    int inputFd_;
    std::size_t maxLineBytes_;
    MainT* engine_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Waiting> queue_;
    std::size_t waitingBytes_ = 0;
    bool inputEnded_ = false;
    /// The requests of the running line, the one begun (or next to begin), whether it has,
    /// and a serial number that tells one begun request from the next.
    std::vector<Request> running_;
    std::size_t current_ = 0;
    bool begun_ = false;
    std::uint64_t runningSerial_ = 0;
    /// The id of the server's request waiting for the client, and its response when it came.
    std::optional<std::string> awaitedId_;
    std::optional<json::Value> awaitedResponse_;
    std::uint64_t lastClientRequest_ = 0;
    /// Held while a line is written, so that lines from both threads never mix.
    std::mutex output_;
    std::thread reader_;
};

}  // namespace tandrel::cli
