// Turning fuzz bytes into engine texts, and the inputs the fuzzers leave alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/text_convert.h"
#include "tandrel/value.h"

namespace tandrel::fuzz {

/// The fuzz bytes as one view.
inline std::string_view bytesOf(const uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Script texts are Windows-1252 bytes, so every marker character is one byte away.
inline Text decode(std::string_view bytes) { return decodeCp1252(bytes); }

/// The pieces of `bytes` between the `separator` bytes, each decoded; always at least one.
inline std::vector<Text> decodePieces(std::string_view bytes, char separator) {
    std::vector<Text> pieces;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = bytes.find(separator, begin);
        pieces.push_back(decode(bytes.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin)));
        if (end == std::string_view::npos) return pieces;
        begin = end + 1;
    }
}

/// Whether the input could name a System.delete call: that routine really deletes files, so
/// the fuzzers that evaluate library calls skip such inputs rather than let them loose on the
/// file system.
inline bool mayDeleteFiles(std::string_view bytes) {
    return bytes.find("delete") != std::string_view::npos;
}

}  // namespace tandrel::fuzz
