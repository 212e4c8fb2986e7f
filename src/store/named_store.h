// A store of named values: the shape shared by the variable and the property store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/limits.h"
#include "core/numbers.h"
#include "tandrel/value.h"

namespace tandrel {

/// Named values with element 0 a placeholder of the empty name and the empty value; the
/// first real entry is element 1. Names are unique, so the index finds the same element that
/// a scan from the first element to the last (the last match counting) would find.
///
/// An entry may hold a whole number as a number (`putWholeNumber`): its text, the number
/// form of that number, is written only when something reads the entry as text. Every reader
/// below sees the text as if it had been stored with the number.
class NamedStore {
public:
    /// The most characters a store holds, its names and texts together: 32 Mi characters,
    /// which no script of 32,767 entries needs but a loop of copies of one long text soon
    /// reaches. An entry takes 2 bytes per character of its text (up to twice that for a text
    /// grown by joins onto itself), 4 per character of its name (kept in the index too) and
    /// about 200 bytes more, so a full store stays below about 140 MiB. Storing past it is a
    /// run-time failure, which leaves the store as it was.
    static constexpr std::size_t kMaxCharacters = std::size_t{1} << 25;

    /// `what` names the store in its failures ("variable", "property").
    explicit NamedStore(const char* what) : what_(what) { reset(); }

    /// Back to the placeholder alone.
    void reset();
    /// A run-time failure (16-bit overflow) naming `what` when the store is full.
    void requireRoom(const char* what) const;
    /// A run-time failure (memory limit) when storing a text of `length` characters under
    /// `name` would take the store past kMaxCharacters.
    void requireCharactersFor(const Text& name, std::size_t length) const;
    /// Whether the text at `position` may become one of `length` characters.
    bool hasCharactersFor(std::size_t position, std::size_t length) const {
        return characters_ - lengthAt(position) + length <= kMaxCharacters;
    }
    /// The value stored under `name`, or nullptr.
    const Value* find(const Text& name) const;
    /// Overwrites the value of `name` in place, or appends `name` at the end.
    void store(const Text& name, Text value);

    std::size_t size() const { return elements_.size(); }
    /// Every element in store order, the placeholder first.
    const std::vector<NamedValue>& elements() const {
        if (pendingTexts_ != 0) writePendingTexts();
        return elements_;
    }
    const NamedValue& back() const {
        writePendingText(elements_.size() - 1);
        return elements_.back();
    }

    /// The position of `name`, or empty. Positions hold until the next reset.
    std::optional<std::size_t> position(const Text& name) const;
    /// The text at `position` taken out; the entry is empty until `putText`. Its buffer comes
    /// with it, so a text put back after changing it in place needs no new allocation.
    Text takeText(std::size_t position);
    /// Stores `text` at `position`; a run-time failure (memory limit), storing nothing, when
    /// the store would pass kMaxCharacters.
    void putText(std::size_t position, Text text);
    /// Stores `text` at `position`, whose being one text literal the caller knows already.
    void putText(std::size_t position, Text text, bool plainLiteral);
    /// Stores `text` at `position`, as `putText` with what the caller knows, and gives back
    /// in `text` the text held there before, whose buffer a later store can fill again.
    void exchangeText(std::size_t position, Text& text, bool plainLiteral);
    /// Stores the number form of `value`, a whole number below 10^15 in magnitude (see
    /// `isExactWholeNumber`), at `position` as the number itself; its text is written when it
    /// is first read. A run-time failure (memory limit), storing nothing, as `putText`.
    void putWholeNumber(std::size_t position, double value);
    /// Adds `delta` (1 or -1) to the whole number at `position` (see `wholeNumberAt`) and holds
    /// the sum as a number, as `putWholeNumber` does; false, with nothing done, when the entry
    /// holds no whole number, the sum reaches 10^15 in magnitude or its longer text would take
    /// the store past kMaxCharacters.
    bool stepWholeNumber(std::size_t position, double delta) {
        StoredForm& form = forms_[position];
        if (!form.wholeNumber) return false;
        double sum = *form.wholeNumber + delta;
        // Within the numbers whose text is as long as the held one's, the sum (below 10^15 in
        // magnitude, so an exact whole number) changes only the digits.
        if (form.textPending && sum >= form.sameLengthLowest && sum <= form.sameLengthHighest) {
            *form.wholeNumber = sum;
            stamps_[position] = ++writes_;
            return true;
        }
        return stepAcrossLengths(position, sum);
    }
    /// The text at `position`, valid until the next write to the store.
    std::u16string_view textAt(std::size_t position) const {
        writePendingText(position);
        return elements_[position].value.heldText();
    }
    /// The length of the text at `position`, known without writing or scanning it.
    std::size_t lengthAt(std::size_t position) const {
        const StoredForm& form = forms_[position];
        return form.textPending ? form.pendingLength : elements_[position].value.heldText().size();
    }
    /// Whether the text at `position` is one text literal: a quote at each end and none
    /// between, as `"abc"` and `""` are (known since it was stored, without scanning it).
    bool plainLiteralAt(std::size_t position) const { return forms_[position].plainLiteral; }
    /// The stamp of the last reset: positions found under it hold while it is unchanged.
    std::uint64_t resetStamp() const { return resetStamp_; }
    /// The stamp of the last write at `position`. Every write and reset takes a new stamp, so
    /// an unchanged stamp says that nothing was stored there since.
    std::uint64_t stampAt(std::size_t position) const { return stamps_[position]; }
    /// The value of the text at `position` when it is a whole number in the number form
    /// (see `wholeNumberFormValue`), kept beside the text since it was stored.
    std::optional<double> wholeNumberAt(std::size_t position) const {
        return forms_[position].wholeNumber;
    }

private:
    [[noreturn]] void failCharacters() const;
    /// Writes the text of a number held at `position`, if it has not been written yet.
    void writePendingText(std::size_t position) const {
        if (forms_[position].textPending) writeHeldNumber(position);
    }
    void writeHeldNumber(std::size_t position) const;
    void writePendingTexts() const;
    /// `putWholeNumber`, but false, with nothing done, when the store would pass
    /// kMaxCharacters.
    bool holdWholeNumber(std::size_t position, double value);
    /// The step of `stepWholeNumber` to `sum`, whose text's length is measured.
    bool stepAcrossLengths(std::size_t position, double sum);

    // What a stored text is, worked out when it is stored, so that readers need not scan it.
    struct StoredForm {
        std::optional<double> wholeNumber;
        bool plainLiteral = false;
        // The entry holds `wholeNumber` whose text (of `pendingLength` characters) is not
        // written yet; the entry's text buffer is kept to write it into.
        bool textPending = false;
        std::uint8_t pendingLength = 0;
        // The whole numbers whose text is as long as the held number's (those of its sign and
        // digit count), found at its first step; empty until then.
        double sameLengthLowest = 1;
        double sameLengthHighest = 0;
    };
    static StoredForm formOf(std::u16string_view text, bool plainLiteral);

    const char* what_;
    // Written by readers too: a held number's text is written when it is first read.
    mutable std::vector<NamedValue> elements_;
    std::vector<std::uint64_t> stamps_;      // beside elements_
    mutable std::vector<StoredForm> forms_;  // beside elements_
    mutable std::size_t pendingTexts_ = 0;   // entries whose text is not written yet
    std::unordered_map<Text, std::size_t> index_;
    std::uint64_t writes_ = 0;
    std::uint64_t resetStamp_ = 0;
    /// Of every name and text in the store.
    std::size_t characters_ = 0;
};

struct EngineState;

/// Empties both stores of the engine: at creation (`ResetStores`).
void resetStores(EngineState& state);
/// Empties both stores, then stores the starting values a host set: before every run.
void resetStoresForRun(EngineState& state);

}  // namespace tandrel
