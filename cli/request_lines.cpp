// Reading request lines with a cap on their length.
#include "request_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace tandrel::cli {
namespace {

/// The bytes asked for by one read.
constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

// Both positions start at 0, so the buffer counts as empty and the first next() or bytes() call
// reads input.
RequestLineReader::RequestLineReader(int fd, std::size_t maxLineBytes)
    : fd_(fd), maxLineBytes_(maxLineBytes), buffer_(kReadBytes) {}

// Overwrites the buffer from its beginning, so it may be called only when start_ == end_; any
// earlier call would lose unread bytes.
bool RequestLineReader::fill() {
    while (true) {
        ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        start_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }
}

std::optional<RequestLine> RequestLineReader::next() {
    RequestLine line;
    bool anyByte = false;
    while (true) {
        if (start_ == end_ && !fill()) {
            // Without a byte read this is the end of the input; otherwise the bytes so far are a
            // last line without its line feed.
            if (!anyByte) return std::nullopt;
            return line;
        }
        anyByte = true;
        const char* from = buffer_.data() + start_;
        std::size_t available = end_ - start_;
        const void* feed = std::memchr(from, '\n', available);
        std::size_t length =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - from) : available;
        // Checked before appending, so text never grows past the limit: with a limit of 10, 8
        // bytes held and 3 more give 11, and the line is dropped. Swapping with a temporary gives
        // the memory back, which clear() need not do.
        if (!line.tooLong && line.text.size() + length > maxLineBytes_) {
            line.tooLong = true;
            std::string().swap(line.text);
        }
        if (!line.tooLong && !line.outOfMemory) {
            try {
                line.text.append(from, length);
            } catch (const std::bad_alloc&) {
                line.outOfMemory = true;
                std::string().swap(line.text);
            }
        }
        start_ += length;
        if (feed) {
            // Steps over the line feed, which is not part of text; a carriage return before it
            // stays in.
            ++start_;
            return line;
        }
    }
}

// Takes from the same buffer as next(), so a body after a header line starts at the right byte.
// When the input ends early, the bytes already appended stay in `into`.
bool RequestLineReader::bytes(std::size_t count, std::string* into) {
    while (count > 0) {
        if (start_ == end_ && !fill()) return false;
        std::size_t taken = std::min(count, end_ - start_);
        if (into) into->append(buffer_.data() + start_, taken);
        start_ += taken;
        count -= taken;
    }
    return true;
}

}  // namespace tandrel::cli
