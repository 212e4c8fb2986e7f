// A store of named values: the shape shared by the variable and the property store.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "engine/limits.h"
#include "tandrel/value.h"

namespace tandrel {

/// Named values with element 0 a placeholder of the empty name and the empty value; the
/// first real entry is element 1. Names are unique, so the index finds the same element that
/// a scan from the first element to the last (the last match counting) would find.
class NamedStore {
public:
    /// Positions in a store are 16-bit: once it holds this many entries besides the
    /// placeholder, every store and lookup is a run-time failure (16-bit overflow).
    static constexpr std::size_t kMaxEntries = kMaxPosition;

    NamedStore() { reset(); }

    /// Back to the placeholder alone.
    void reset();
    /// A run-time failure (16-bit overflow) naming `what` when the store is full.
    void requireRoom(const char* what) const;
    /// The value stored under `name`, or nullptr.
    const Value* find(const Text& name) const;
    /// Overwrites the value of `name` in place, or appends `name` at the end.
    void store(const Text& name, Text value);

    std::size_t size() const { return elements_.size(); }
    const NamedValue& back() const { return elements_.back(); }

private:
    std::vector<NamedValue> elements_;
    std::unordered_map<Text, std::size_t> index_;
};

}  // namespace tandrel
