// The reader thread of `serve`: requests in order, cancellations at once, the client's answers.
#include "serve_connection.h"

#include <chrono>
#include <iostream>

#include "json_rpc.h"

namespace tandrel::cli {
namespace {

/// The notification that cancels a request (the language-server convention).
constexpr const char* kCancelMethod = "$/cancelRequest";

/// How long the reader waits before it asks a request that has not yet reached its run to
/// stop again: the gap between taking a request and starting its run is far shorter.
constexpr auto kInterruptRetry = std::chrono::milliseconds(1);

using rpc::idKeyOf;

// A response, not a request: no method, and a result or an error.
bool isResponse(const json::Value& message) {
    return message.object() && !message.member("method") &&
           (message.member("result") || message.member("error"));
}

bool isCancellation(const json::Value& message) {
    const json::Value* method = message.member("method");
    return method && method->string() && *method->string() == kCancelMethod;
}

}  // namespace

ServeConnection::~ServeConnection() {
    if (reader_.joinable()) reader_.join();
}

void ServeConnection::start(MainT& engine) {
    engine_ = &engine;
    reader_ = std::thread([this] { readLines(); });
}

void ServeConnection::readLines() {
    RequestLineReader lines(inputFd_, maxLineBytes_);
    while (auto line = lines.next()) take(std::move(*line));
    std::lock_guard lock(mutex_);
    inputEnded_ = true;
    changed_.notify_all();
}

void ServeConnection::take(RequestLine line) {
    QueuedRequest request;
    request.tooLong = line.tooLong;
    if (!line.tooLong) {
        if (line.text.find_first_not_of(" \t\r") == std::string::npos) return;
        request.message = json::parse(line.text);
    }
    if (request.message && isResponse(*request.message)) {
        std::lock_guard lock(mutex_);
        if (awaitedId_ && idKeyOf(request.message->member("id")) == *awaitedId_) {
            awaitedResponse_ = std::move(request.message);
            changed_.notify_all();
        }
        return;  // a response nobody waits for is dropped
    }
    if (request.message && isCancellation(*request.message)) {
        const json::Value* params = request.message->member("params");
        if (params) cancel(idKeyOf(params->member("id")));
        // A cancellation sent as a request (with an id) is still answered, in order.
        if (!request.message->member("id")) return;
    }
    if (request.message) request.idKey = idKeyOf(request.message->member("id"));
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(request));
    changed_.notify_all();
}

void ServeConnection::cancel(const std::string& idKey) {
    if (idKey.empty()) return;
    std::unique_lock lock(mutex_);
    for (QueuedRequest& waiting : queue_)
        if (waiting.idKey == idKey) {
            waiting.cancelled = true;
            return;
        }
    if (running_ != idKey || runningCancelled_) return;
    runningCancelled_ = true;
    changed_.notify_all();
    // interrupt() reaches only a run under way: the request may not have started its run
    // yet, so ask until it has, or until the request has ended by itself.
    std::uint64_t serial = runningSerial_;
    while (running_ && runningSerial_ == serial && !engine_->interrupt()) {
        lock.unlock();
        std::this_thread::sleep_for(kInterruptRetry);
        lock.lock();
    }
}

std::optional<QueuedRequest> ServeConnection::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !queue_.empty() || inputEnded_; });
    if (queue_.empty()) return std::nullopt;
    QueuedRequest request = std::move(queue_.front());
    queue_.pop_front();
    return request;
}

void ServeConnection::started(const std::string& idKey) {
    std::lock_guard lock(mutex_);
    running_ = idKey;
    ++runningSerial_;
    runningCancelled_ = false;
}

bool ServeConnection::finished() {
    std::lock_guard lock(mutex_);
    running_.reset();
    return runningCancelled_;
}

bool ServeConnection::runningCancelled() {
    std::lock_guard lock(mutex_);
    return runningCancelled_;
}

ClientAnswer ServeConnection::ask(const std::string& method, json::Value params) {
    std::string id = "ui-" + std::to_string(++lastClientRequest_);
    std::unique_lock lock(mutex_);
    if (runningCancelled_) return {ClientAnswer::cancelled, nullptr, id};
    awaitedId_ = json::quote(id);
    awaitedResponse_.reset();
    lock.unlock();
    send(rpc::request(id, method, std::move(params)));
    lock.lock();
    changed_.wait(lock, [this] { return awaitedResponse_ || inputEnded_ || runningCancelled_; });
    awaitedId_.reset();
    if (runningCancelled_) return {ClientAnswer::cancelled, nullptr, id};
    if (!awaitedResponse_) return {ClientAnswer::inputEnded, nullptr, id};
    json::Value response = std::move(*awaitedResponse_);
    awaitedResponse_.reset();
    if (const json::Value* error = response.member("error"))
        return {ClientAnswer::error, *error, id};
    return {ClientAnswer::result, *response.member("result"), id};
}

void ServeConnection::send(const json::Value& message) {
    std::cout << json::write(message) << "\n" << std::flush;
}

}  // namespace tandrel::cli
