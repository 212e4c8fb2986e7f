// The 16-bit limit checks shared by every subsystem.
#include "core/limits.h"

#include <string>

#include "tandrel/failure.h"

namespace tandrel {

// Guards the engine's 16-bit sizes by throwing a Failure that names the text or list and its size,
// before a narrowing cast could change the value.
int16_t position16(std::size_t size, const char* what) {
    if (size > static_cast<std::size_t>(kMaxPosition))
        throw Failure(std::string("16-bit overflow: ") + what + " needs position " +
                      std::to_string(size) + ", above " + std::to_string(kMaxPosition));
    return static_cast<int16_t>(size);
}

void requireShortText(std::size_t length, const char* what) {
    // Stricter by one than position16, which accepts 32767: here 32766 is the longest length that
    // passes.
    if (length >= static_cast<std::size_t>(kMaxPosition))
        throw Failure(std::string("16-bit overflow: ") + what + " of " + std::to_string(length) +
                      " characters (the limit is " + std::to_string(kMaxPosition - 1) + ")");
}

}  // namespace tandrel
