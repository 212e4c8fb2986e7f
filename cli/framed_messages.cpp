// Reading and writing messages framed by a Content-Length header.
#include "framed_messages.h"

#include <unistd.h>

#include <charconv>
#include <iostream>
#include <thread>

#include "request_lines.h"
#include "tandrel/files.h"

namespace tandrel::cli {
namespace {

// Kept in lower case with its colon, because it is compared with lines that have gone through
// `lowered`.
constexpr std::string_view kLengthHeader = "content-length:";

// Changes only ASCII A to Z, whatever the locale, and keeps the length, so an index in the result
// fits the original line too.
std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// The length a header line gives, when it is a Content-Length line with a valid number.
std::optional<std::size_t> contentLength(const std::string& line) {
    std::string lower = lowered(line);
    if (!lower.starts_with(kLengthHeader)) return std::nullopt;
    // For "Content-Length: 42" the name and colon take indexes 0 to 14, so `start` is 16 and `end`
    // is 18, and the number is read from "42".
    std::size_t start = line.find_first_not_of(' ', kLengthHeader.size());
    if (start == std::string::npos) return std::nullopt;
    std::size_t length = 0;
    std::size_t end = line.find_last_not_of(" \r") + 1;
    auto read = std::from_chars(line.data() + start, line.data() + end, length);
    // Requiring the parse to stop exactly at `end` rejects "42x" and "4 2"; a number too large for
    // `size_t` fails through `ec`.
    if (read.ec != std::errc() || read.ptr != line.data() + end) return std::nullopt;
    return length;
}

/// The next message of `reader`; nothing at the end of the input.
std::optional<FramedMessage> readMessage(RequestLineReader& reader, std::size_t maxBytes) {
    std::optional<std::size_t> length;
    bool badHeader = false;
    bool anyHeader = false;
    while (true) {
        std::optional<RequestLine> line = reader.next();
        // Input that ends inside a header block also counts as the end, and the partial message is
        // dropped.
        if (!line) return std::nullopt;
        std::string& text = line->text;
        // Dropping one '\r' lets lines end in either CRLF or a bare LF.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!line->tooLong && text.empty()) {
            if (anyHeader) break;
            continue;  // blank lines between messages are tolerated
        }
        anyHeader = true;
        if (line->tooLong) badHeader = true;
        // Other headers are ignored. With repeated valid lengths the last one wins, but one
        // unusable length marks the whole message bad, even beside a valid one.
        if (auto n = contentLength(text))
            length = n;
        else if (lowered(text).starts_with(kLengthHeader))
            badHeader = true;
    }
    // With no length there is no telling where a body would end, so none is skipped and the next
    // call reads on right after the blank line.
    if (!length) return FramedMessage{std::nullopt, "no valid Content-Length header", false};
    bool tooLong = *length > maxBytes;
    std::string body;
    // A message already known to be refused still has its length passed on, so that reading can
    // resume at the next header, but with no buffer to hold the body.
    if (!reader.bytes(*length, tooLong || badHeader ? nullptr : &body)) return std::nullopt;
    if (badHeader) return FramedMessage{std::nullopt, "malformed header", false};
    if (tooLong)
        return FramedMessage{std::nullopt,
                             "message longer than " + std::to_string(maxBytes) + " bytes", false};
    json::ParseOptions options;
    options.maxValues = kMaxMessageValues;
    json::ParseResult parsed = json::parse(body, options);
    if (parsed.status == json::ParseResult::Status::tooManyValues)
        return FramedMessage{
            std::nullopt, "message of more than " + std::to_string(kMaxMessageValues) + " values",
            true};
    if (!parsed.value) return FramedMessage{std::nullopt, "parse error", true};
    return FramedMessage{std::move(parsed.value), "", false};
}

// Held for a whole framed write, so messages sent from different threads cannot interleave on
// standard output.
std::mutex outputMutex;

}  // namespace

FramedMessageQueue::FramedMessageQueue(int fd, std::size_t maxBytes, Arrival arrival)
    : shared_(std::make_shared<Shared>()) {
    shared_->arrival = std::move(arrival);
    // The thread may outlive the queue (it waits on the input, which a client may keep open
    // after its last message), so it holds the shared state itself.
    std::thread([fd, maxBytes, shared = shared_] {
        RequestLineReader reader(fd, kMaxHeaderLineBytes);
        while (auto message = readMessage(reader, maxBytes)) {
            // Locked only once a message has been read, so a blocked read never holds up `next` or
            // `stopArrivals`.
            std::unique_lock lock(shared->mutex);
            // Runs on the reader thread with the mutex held, before the message is queued and even
            // when the queue is full. The callback must not call `next` or `stopArrivals` on this
            // queue, as that would deadlock.
            if (shared->arrival) shared->arrival(*message);
            // Stops reading further input while the queue is full; the wait releases the mutex so
            // that `next` can take a message and wake this thread.
            shared->changed.wait(lock,
                                 [&] { return shared->messages.size() < kMaxWaitingMessages; });
            shared->messages.push_back(std::move(*message));
            shared->changed.notify_all();
        }
        std::lock_guard lock(shared->mutex);
        shared->ended = true;
        shared->changed.notify_all();
    }).detach();
}

void FramedMessageQueue::stopArrivals() {
    // Waits out a callback in progress. Once this returns none is running and none will start, so
    // whatever the callback refers to may be destroyed.
    std::lock_guard lock(shared_->mutex);
    shared_->arrival = nullptr;
}

FramedMessageQueue::Wait FramedMessageQueue::next(
    FramedMessage& out, std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(shared_->mutex);
    auto ready = [this] { return !shared_->messages.empty() || shared_->ended; };
    if (deadline) {
        // The condition is tested before the clock, so a waiting message is returned even when the
        // deadline has passed. On timeout `out` is left untouched.
        if (!shared_->changed.wait_until(lock, *deadline, ready)) return Wait::timeout;
    } else {
        shared_->changed.wait(lock, ready);
    }
    // Checked before `ended` is reported, so messages queued before the input closed are all
    // delivered first.
    if (shared_->messages.empty()) return Wait::ended;
    out = std::move(shared_->messages.front());
    shared_->messages.pop_front();
    // The reader waiting for room and callers waiting for messages share one condition variable,
    // so all are woken and each tests its own condition.
    shared_->changed.notify_all();
    return Wait::message;
}

// Returns false only for a bad value, leaving `args` and `bytes` as they were. True also covers an
// absent option, where `bytes` keeps the caller's value.
bool takeMaxMessageBytesOption(std::vector<std::string>& args, std::size_t& bytes) {
    constexpr std::string_view kOption = "--max-message-bytes";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != kOption) continue;
        std::size_t value = 0;
        const std::string* n = i + 1 < args.size() ? &args[i + 1] : nullptr;
        auto read = n ? std::from_chars(n->data(), n->data() + n->size(), value)
                      : std::from_chars_result{nullptr, std::errc::invalid_argument};
        if (!n || read.ec != std::errc() || read.ptr != n->data() + n->size() || value == 0) {
            std::cerr << "tandrel: " << kOption
                      << " needs the largest message body in bytes, a whole number from 1\n";
            return false;
        }
        bytes = value;
        // Removes the option and its value: {"a", "--max-message-bytes", "4096", "b"} becomes
        // {"a", "b"}. Only the first occurrence is handled.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return true;
    }
    return true;
}

void sendFramed(std::string_view body) {
    // The length counts bytes, not characters, and covers the body alone, without the header or
    // blank line.
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    std::lock_guard lock(outputMutex);
    writeAll(STDOUT_FILENO, framed);
}

}  // namespace tandrel::cli
