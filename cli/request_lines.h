// The request lines of the host protocol, read from a file descriptor with bounded memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::cli {

/// The longest request line `serve` takes by default, in bytes before its line feed. A line is
/// held whole while it is parsed, so this bounds the memory one request can make the server
/// take; real requests are far shorter, and scripts passed whole to Exec still fit.
inline constexpr std::size_t kDefaultMaxRequestLineBytes = 64 * 1024 * 1024;

/// One line of the input.
struct RequestLine {
    /// The bytes before the line feed; empty when the line was not kept.
    std::string text;
    /// The line had more bytes than the limit; they were read past, not kept.
    bool tooLong = false;
    /// There was not memory enough to hold the line; it was read past, not kept.
    bool outOfMemory = false;
};

/// Reads lines from a file descriptor; a line longer than the limit is skipped to its end
/// with no more than one read's worth of it in memory. Reads only as much as is there, so an
/// interactive client is answered line by line.
class RequestLineReader {
public:
    RequestLineReader(int fd, std::size_t maxLineBytes);

    /// The next line (the last one may lack its line feed); nothing at the end of the input.
    std::optional<RequestLine> next();
    /// The next `count` bytes, appended to `into` (skipped when it is nullptr), for messages
    /// framed by their length; false when the input ends before them.
    bool bytes(std::size_t count, std::string* into);

private:
    /// Reads more input into the buffer; false at the end of the input or on a read error.
    bool fill();

    int fd_;
    std::size_t maxLineBytes_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tandrel::cli
