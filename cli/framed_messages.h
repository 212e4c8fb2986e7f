// Messages framed by a Content-Length header, as the language server and the debug adapter
// speak them on standard input and output: read on a thread of their own, written whole.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.h"

namespace tandrel::cli {

/// The largest message body taken. The editor sends whole documents in one message, so this
/// leaves room for a script at the precompiler's line limit with long lines, escaped as JSON;
/// a longer body is read past, not kept, and answered with an error.
inline constexpr std::size_t kMaxFramedMessageBytes = 64 * 1024 * 1024;
/// The longest header line taken; real headers are a few dozen bytes.
inline constexpr std::size_t kMaxHeaderLineBytes = 1024;
/// The most JSON values one message may hold. A parsed value takes some tens of bytes whatever
/// its text, so this bounds the memory of a message of short values; a document is a single
/// string, and the longest lists an editor sends (a code action's diagnostics) are far shorter.
inline constexpr std::size_t kMaxMessageValues = 1 << 20;
/// The messages that may wait to be taken. While they are this many the reader reads no more
/// input, so that a client writing faster than the server answers waits instead of filling
/// the memory.
inline constexpr std::size_t kMaxWaitingMessages = 256;

/// One message read: its JSON value, or why it could not be read.
struct FramedMessage {
    std::optional<json::Value> value;
    /// Empty when `value` holds the message; else a short description of the fault.
    std::string problem;
    /// Whether the fault is the body (no JSON, or too many values), not the framing.
    bool notJson = false;
};

/// Reads framed messages from `fd` on a thread of its own, so that a message (a pause, a
/// cancellation) arrives while the caller is busy. The thread ends with the input.
class FramedMessageQueue {
public:
    /// Called on the reader thread with each message as it arrives, before it is queued, for
    /// what must act at once (a pause, an interruption).
    using Arrival = std::function<void(const FramedMessage&)>;

    explicit FramedMessageQueue(int fd, std::size_t maxBytes = kMaxFramedMessageBytes,
                                Arrival arrival = nullptr);
    /// Leaves the reader thread to end with the input; `arrival` is no longer called.
    ~FramedMessageQueue() { stopArrivals(); }
    /// From now on `arrival` is no longer called (a call under way has ended on return).
    void stopArrivals();
    FramedMessageQueue(const FramedMessageQueue&) = delete;
    FramedMessageQueue& operator=(const FramedMessageQueue&) = delete;

    enum class Wait { message, timeout, ended };
    /// Takes the next message into `out`, waiting for it until `deadline` (for ever when
    /// empty); `ended` once the input has ended and every message is taken.
    Wait next(FramedMessage& out,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<FramedMessage> messages;
        bool ended = false;
        Arrival arrival;
    };
    std::shared_ptr<Shared> shared_;
};

/// Takes the option "--max-message-bytes BYTES" out of `args` into `bytes` (a whole number
/// from 1); false, after printing why, when it is given wrong.
bool takeMaxMessageBytesOption(std::vector<std::string>& args, std::size_t& bytes);

/// Writes the JSON text `body` on standard output with its Content-Length header; safe from
/// any thread.
void sendFramed(std::string_view body);

}  // namespace tandrel::cli
