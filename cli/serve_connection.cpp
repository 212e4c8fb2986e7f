// The reader thread of `serve`: requests in order, cancellations at once, the client's answers.
#include "serve_connection.h"

#include <chrono>
#include <iostream>
#include <new>

#include "rpc_envelope.h"

namespace tandrel::cli {
namespace {

/// The notification that cancels a request (the language-server convention).
constexpr const char* kCancelMethod = "$/cancelRequest";

/// How long the reader waits before it asks a request that has not yet reached its run to
/// stop again: the gap between taking a request and starting its run is far shorter.
constexpr auto kInterruptRetry = std::chrono::milliseconds(1);

/// The memory reckoned for each parsed value: the size of an object's member, the largest
/// node of a parsed text (a string's characters are counted with the line's bytes).
constexpr std::size_t kValueBytes = sizeof(json::Object::value_type);

std::string idKeyOf(const json::Value* id) {
    if (!id || (!id->string() && !id->number())) return std::string();
    return json::write(*id);
}

// A response, not a request: no method, and a result or an error.
bool isResponse(const json::Value& message) {
    return message.object() && !message.member("method") &&
           (message.member("result") || message.member("error"));
}

bool isCancellation(const json::Value& message) {
    const json::Value* method = message.member("method");
    return method && method->string() && *method->string() == kCancelMethod;
}

// The id that a cancellation names, as JSON text; empty when it names none.
std::string cancelledIdKey(const json::Value& cancellation) {
    const json::Value* params = cancellation.member("params");
    return params ? idKeyOf(params->member("id")) : std::string();
}

// The answer to a line read while the queue is full and a box waits for the client: each of
// its requests is refused at once, so that the client's answer to the box can still be read.
std::optional<std::string> busyRefusal(QueuedLine line) {
    const std::string reason = "too many requests waiting: the request was not taken";
    if (line.kind != QueuedLine::Kind::parsed)
        return rpc::errorLine(rpc::kNullId, rpc::kServerBusy, reason);
    return rpc::answerMessage(
        std::move(line.message), line.writtenIds,
        [&](const rpc::Envelope& request, std::size_t) -> std::optional<rpc::Outcome> {
            if (request.notification) return std::nullopt;
            return rpc::failed(rpc::kServerBusy, reason);
        });
}

}  // namespace

ServeConnection::~ServeConnection() {
    if (reader_.joinable()) reader_.join();
}

void ServeConnection::start(MainT& engine) {
    engine_ = &engine;
    reader_ = std::thread([this] { readLines(); });
}

bool ServeConnection::roomToWait() const {
    return queue_.size() < kMaxWaitingLines && waitingBytes_ < kMaxWaitingBytes;
}

void ServeConnection::readLines() {
    RequestLineReader lines(inputFd_, maxLineBytes_);
    while (true) {
        {
            // Reading stops while the queue is full, unless the running request waits for
            // the client's answer to a box, which comes on the same input.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return roomToWait() || awaitedId_; });
        }
        std::optional<RequestLine> line = lines.next();
        if (!line) break;
        try {
            take(std::move(*line));
        } catch (const std::bad_alloc&) {
            QueuedLine failed;
            failed.kind = QueuedLine::Kind::outOfMemory;
            try {
                enqueue(std::move(failed));
            } catch (const std::bad_alloc&) {
                // Not even the error fits: the line goes unanswered, the server lives on.
            }
        }
    }
    std::lock_guard lock(mutex_);
    inputEnded_ = true;
    changed_.notify_all();
}

void ServeConnection::take(RequestLine line) {
    QueuedLine queued;
    if (line.tooLong || line.outOfMemory) {
        queued.kind = line.tooLong ? QueuedLine::Kind::tooLong : QueuedLine::Kind::outOfMemory;
        return enqueue(std::move(queued));
    }
    if (line.text.find_first_not_of(" \t\r") == std::string::npos) return;
    rpc::WrittenIds ids;
    json::ParseResult parsed;
    try {
        parsed = json::parse(line.text, ids.parseOptions(kMaxRequestValues));
    } catch (const std::bad_alloc&) {
        queued.kind = QueuedLine::Kind::outOfMemory;
        return enqueue(std::move(queued));
    }
    std::size_t bytes = line.text.size();
    std::string().swap(line.text);
    if (parsed.status != json::ParseResult::Status::parsed) {
        queued.kind = parsed.status == json::ParseResult::Status::tooManyValues
                          ? QueuedLine::Kind::tooManyValues
                          : QueuedLine::Kind::notJson;
        return enqueue(std::move(queued));
    }
    json::Value& message = *parsed.value;
    if (isResponse(message)) {
        std::lock_guard lock(mutex_);
        if (awaitedId_ && idKeyOf(message.member("id")) == *awaitedId_) {
            awaitedResponse_ = std::move(message);
            changed_.notify_all();
        }
        return;  // a response nobody waits for is dropped
    }
    // A cancellation takes effect as it is read; one sent with an id, or in a batch, is also
    // answered in order.
    if (isCancellation(message) && !message.member("id")) return cancel(cancelledIdKey(message));
    std::vector<std::string> cancellations;
    for (const json::Value* request : rpc::requestsOf(message))
        if (isCancellation(*request)) cancellations.push_back(cancelledIdKey(*request));
    queued.writtenIds = ids.of(message);
    queued.footprint = bytes + parsed.values * kValueBytes;
    queued.message = std::move(message);
    enqueue(std::move(queued));
    for (const std::string& idKey : cancellations) cancel(idKey);
}

void ServeConnection::enqueue(QueuedLine line) {
    Waiting waiting{std::move(line), {}};
    if (waiting.line.kind == QueuedLine::Kind::parsed)
        for (const json::Value* request : rpc::requestsOf(waiting.line.message))
            waiting.requests.push_back({idKeyOf(request->member("id"))});
    std::unique_lock lock(mutex_);
    if (!roomToWait()) {
        lock.unlock();
        if (auto refusal = busyRefusal(std::move(waiting.line))) sendLine(*refusal);
        return;
    }
    waitingBytes_ += waiting.line.footprint;
    queue_.push_back(std::move(waiting));
    changed_.notify_all();
}

void ServeConnection::cancel(const std::string& idKey) {
    if (idKey.empty()) return;
    std::unique_lock lock(mutex_);
    // The oldest request with the id that is not yet answered: in the running line from the
    // one running on, then in the lines waiting.
    for (std::size_t k = current_; k < running_.size(); ++k) {
        if (running_[k].idKey != idKey) continue;
        running_[k].cancelled = true;
        if (k != current_ || !begun_) return;
        changed_.notify_all();
        // interrupt() reaches only a run under way: the request may not have started its
        // run yet, so ask until it has, or until the request has ended by itself.
        std::uint64_t serial = runningSerial_;
        while (begun_ && runningSerial_ == serial && !engine_->interrupt()) {
            lock.unlock();
            std::this_thread::sleep_for(kInterruptRetry);
            lock.lock();
        }
        return;
    }
    for (Waiting& waiting : queue_)
        for (Request& request : waiting.requests)
            if (request.idKey == idKey) {
                request.cancelled = true;
                return;
            }
}

std::optional<QueuedLine> ServeConnection::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || inputEnded_; });
    if (queue_.empty()) return std::nullopt;
    // The line's requests become the running ones under the same lock that takes the line,
    // so that a cancellation always finds a request, waiting or running.
    Waiting taken = std::move(queue_.front());
    queue_.pop_front();
    waitingBytes_ -= taken.line.footprint;
    running_ = std::move(taken.requests);
    current_ = 0;
    begun_ = false;
    changed_.notify_all();
    return std::move(taken.line);
}

bool ServeConnection::begin(std::size_t index) {
    std::lock_guard lock(mutex_);
    current_ = index;
    if (index >= running_.size() || running_[index].cancelled) return false;
    begun_ = true;
    ++runningSerial_;
    return true;
}

bool ServeConnection::end() {
    std::lock_guard lock(mutex_);
    begun_ = false;
    bool cancelled = current_ < running_.size() && running_[current_].cancelled;
    ++current_;
    return cancelled;
}

bool ServeConnection::runningCancelled() {
    std::lock_guard lock(mutex_);
    return begun_ && running_[current_].cancelled;
}

ClientAnswer ServeConnection::ask(const std::string& method, json::Value params) {
    std::string id = "ui-" + std::to_string(++lastClientRequest_);
    auto cancelled = [this] { return begun_ && running_[current_].cancelled; };
    std::unique_lock lock(mutex_);
    if (cancelled()) return {ClientAnswer::cancelled, nullptr, id};
    awaitedId_ = json::quote(id);
    awaitedResponse_.reset();
    changed_.notify_all();
    lock.unlock();
    send(json::Object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    lock.lock();
    auto answered = [&] { return awaitedResponse_ || inputEnded_ || cancelled(); };
    // A box waits no longer than its run may last: past the run's time limit the run ends.
    if (auto deadline = engine_->runDeadline();
        deadline && !changed_.wait_until(lock, *deadline, answered)) {
        awaitedId_.reset();
        lock.unlock();
        engine_->checkRunLimits();
        lock.lock();
        awaitedId_ = json::quote(id);
    }
    changed_.wait(lock, answered);
    awaitedId_.reset();
    if (cancelled()) return {ClientAnswer::cancelled, nullptr, id};
    if (!awaitedResponse_) return {ClientAnswer::inputEnded, nullptr, id};
    json::Value response = std::move(*awaitedResponse_);
    awaitedResponse_.reset();
    if (const json::Value* error = response.member("error"))
        return {ClientAnswer::error, *error, id};
    return {ClientAnswer::result, *response.member("result"), id};
}

void ServeConnection::send(const json::Value& message) { sendLine(json::write(message)); }

void ServeConnection::sendLine(const std::string& line) {
    std::lock_guard lock(output_);
    std::cout << line << "\n" << std::flush;
}

}  // namespace tandrel::cli
