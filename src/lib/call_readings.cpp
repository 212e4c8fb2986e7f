// The memory of call texts read against library tables.
#include "lib/call_readings.h"

#include <cstring>
#include <utility>

#include "core/limits.h"
#include "lib/library.h"
#include "lib/prepared_calls.h"

namespace tandrel {
namespace {

// Equality of two texts as one comparison of their bytes.
bool sameCharacters(const Text& a, const Text& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

std::shared_ptr<CallReading> CallReadings::read(std::span<const LibraryEntry> entries,
                                                const Text& callText) {
    auto known = readings_.find(callText);
    // The same text may have been read against another library's table, so the table's address
    // must match as well.
    if (known != readings_.end() && known->second.table == entries.data())
        return known->second.reading;
    auto reading = std::make_shared<CallReading>(readCall(entries, callText));
    if (known != readings_.end()) {
        // The key stays in place and its characters are already counted, so only the table and the
        // reading change.
        known->second = Remembered{entries.data(), reading};
        return reading;
    }
    // A full memory is emptied whole; the new reading is then stored even if its text alone
    // exceeds the character limit.
    if (readings_.size() >= kMaxCallReadings ||
        characters_ + callText.size() > kMaxCallReadingCharacters) {
        readings_.clear();
        characters_ = 0;
    }
    characters_ += callText.size();
    readings_.emplace(callText, Remembered{entries.data(), reading});
    return reading;
}

CallReadings::Line& CallReadings::lineOf(const Text& line) {
    // An unused entry holds a null address, so its key is never dereferenced. The characters are
    // compared because the text at a known address may have changed.
    for (const Recent& recent : recent_)
        if (recent.text == &line && sameCharacters(*recent.key, line)) return *recent.line;
    auto known = lines_.find(line);
    if (known == lines_.end()) {
        if (lines_.size() >= kMaxPreparedLines ||
            lineCharacters_ + line.size() > kMaxPreparedLineCharacters) {
            lines_.clear();
            lineCharacters_ = 0;
            // These entries point into `lines_`, so they must go when it is cleared.
            recent_ = {};
            ++generation_;
        }
        lineCharacters_ += line.size();
        known = lines_.emplace(line, Line{}).first;
    }
    // Growth of an `unordered_map` does not move its elements, so these pointers outlast later
    // insertions.
    recent_[nextRecent_] = Recent{&line, &known->first, &known->second};
    nextRecent_ = (nextRecent_ + 1) % kRecentLines;
    return known->second;
}

std::shared_ptr<const PreparedCalls> CallReadings::prepared(const Text& line) {
    Line& remembered = lineOf(line);
    if (!remembered.seen) {
        remembered.seen = true;
        return nullptr;
    }
    if (!remembered.prepared) {
        // Set before the attempt, so a line that gives no prepared calls keeps its null and is not
        // tried again.
        remembered.prepared = true;
        if (auto calls = PreparedCalls::of(line, *this))
            remembered.calls = std::make_shared<const PreparedCalls>(std::move(*calls));
    }
    return remembered.calls;
}

}  // namespace tandrel
