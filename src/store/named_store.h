// A store of named values: the shape shared by the variable and the property store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/limits.h"
#include "tandrel/value.h"

namespace tandrel {

/// Named values with element 0 a placeholder of the empty name and the empty value; the
/// first real entry is element 1. Names are unique, so the index finds the same element that
/// a scan from the first element to the last (the last match counting) would find.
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
        return characters_ - textAt(position).size() + length <= kMaxCharacters;
    }
    /// The value stored under `name`, or nullptr.
    const Value* find(const Text& name) const;
    /// Overwrites the value of `name` in place, or appends `name` at the end.
    void store(const Text& name, Text value);

    std::size_t size() const { return elements_.size(); }
    /// Every element in store order, the placeholder first.
    const std::vector<NamedValue>& elements() const { return elements_; }
    const NamedValue& back() const { return elements_.back(); }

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
    /// The text at `position`, valid until the next write to the store.
    std::u16string_view textAt(std::size_t position) const {
        return elements_[position].value.heldText();
    }
    /// Whether the text at `position` is one text literal: a quote at each end and none
    /// between, as `"abc"` and `""` are (known since it was stored, without scanning it).
    bool plainLiteralAt(std::size_t position) const { return forms_[position].plainLiteral; }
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

    // What a stored text is, worked out when it is stored, so that readers need not scan it.
    struct StoredForm {
        std::optional<double> wholeNumber;
        bool plainLiteral = false;
    };
    static StoredForm formOf(std::u16string_view text, bool plainLiteral);

    const char* what_;
    std::vector<NamedValue> elements_;
    std::vector<std::uint64_t> stamps_;  // beside elements_
    std::vector<StoredForm> forms_;      // beside elements_
    std::unordered_map<Text, std::size_t> index_;
    std::uint64_t writes_ = 0;
    /// Of every name and text in the store.
    std::size_t characters_ = 0;
};

struct EngineState;

/// Empties both stores of the engine: at creation (`ResetStores`).
void resetStores(EngineState& state);
/// Empties both stores, then stores the starting values a host set: before every run.
void resetStoresForRun(EngineState& state);

}  // namespace tandrel
