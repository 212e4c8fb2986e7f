// A store of named values with its placeholder, index and 16-bit limit; emptying the engine's
// two stores.
#include "store/named_store.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/numbers.h"
#include "core/state.h"
#include "core/text_ops.h"
#include "store/properties.h"
#include "store/variables.h"
#include "tandrel/failure.h"

namespace tandrel {

// Both stores are emptied together: at creation and before every run.
void resetStores(EngineState& state) {
    state.varTable->reset();
    state.prpTable->reset();
}

// Runs after a complete reset, so the starting variables and properties are the first entries
// written and no value of an earlier run stays beside them.
void resetStoresForRun(EngineState& state) {
    resetStores(state);
    for (const NamedValue& v : state.startingVariables)
        addVariable(state, v.name, v.value.textForm());
    for (const NamedValue& p : state.startingProperties)
        setProperty(state, p.name, p.value.textForm());
}

// Position 0 is a placeholder under the empty name, so looking up an empty name finds it.
// `elements_`, `stamps_` and `forms_` are parallel and must keep the same length. `writes_` is not
// set back, so stamps given after a reset are higher than those given before it.
void NamedStore::reset() {
    elements_.assign(1, NamedValue{});
    resetStamp_ = ++writes_;
    stamps_.assign(1, resetStamp_);
    forms_.assign(1, StoredForm{});
    pendingTexts_ = 0;
    index_ = {{Text(), 0}};
    characters_ = 0;
}

void NamedStore::requireRoom(const char* what) const {
    // The placeholder is not counted: a store just reset has size 1 and holds 0 entries.
    if (elements_.size() - 1 >= kMaxStoreEntries)
        throw Failure(std::string("16-bit overflow: the ") + what + " store is full (" +
                      std::to_string(kMaxStoreEntries) + " entries)");
}

void NamedStore::failCharacters() const {
    throw Failure(std::string("memory limit: the ") + what_ + " store would hold more than " +
                  std::to_string(kMaxCharacters) + " characters of names and texts");
}

// A new name must have room for its own characters as well as its text; for a known name only the
// position and the new text length are passed on.
void NamedStore::requireCharactersFor(const Text& name, std::size_t length) const {
    auto found = index_.find(name);
    bool fits = found != index_.end() ? hasCharactersFor(found->second, length)
                                      : characters_ + name.size() + length <= kMaxCharacters;
    if (!fits) failCharacters();
}

const Value* NamedStore::find(const Text& name) const {
    auto found = index_.find(name);
    if (found == index_.end()) return nullptr;
    // A held number may not have its text written yet, so that is done before the caller gets the
    // pointer.
    writePendingText(found->second);
    return &elements_[found->second].value;
}

void NamedStore::store(const Text& name, Text value) {
    auto found = index_.find(name);
    if (found != index_.end()) {
        putText(found->second, std::move(value));
        return;
    }
    requireCharactersFor(name, value.size());
    characters_ += name.size() + value.size();
    // The size before the push is the position the new element will take.
    index_.emplace(name, elements_.size());
    // The form is read from `value` before the next line moves it away.
    forms_.push_back(formOf(value, isPlainLiteral(value)));
    elements_.push_back(NamedValue{name, Value(std::move(value))});
    stamps_.push_back(++writes_);
}

std::optional<std::size_t> NamedStore::position(const Text& name) const {
    auto found = index_.find(name);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

// Moves the text out and leaves an empty value; the name keeps its position and its share of
// `characters_`. A pending text is written first, because the moved text must be the current one.
Text NamedStore::takeText(std::size_t position) {
    writePendingText(position);
    stamps_[position] = ++writes_;
    forms_[position] = StoredForm{};
    characters_ -= textAt(position).size();
    return std::exchange(elements_[position].value, Value()).textForm();
}

// A text literal begins with a quote, so it is never a whole number in the number form.
NamedStore::StoredForm NamedStore::formOf(std::u16string_view text, bool plainLiteral) {
    if (plainLiteral) return StoredForm{std::nullopt, true};
    return StoredForm{wholeNumberFormValue(text), false};
}

void NamedStore::putText(std::size_t position, Text text) {
    bool plainLiteral = isPlainLiteral(text);
    putText(position, std::move(text), plainLiteral);
}

void NamedStore::putText(std::size_t position, Text text, bool plainLiteral) {
    // Checked before anything changes, so a failure leaves the entry and the counters as they
    // were.
    if (!hasCharactersFor(position, text.size())) failCharacters();
    // The old length goes out before the new one comes in: with 50 characters in all, replacing a
    // text of 3 by one of 10 gives 57.
    characters_ = characters_ - lengthAt(position) + text.size();
    if (forms_[position].textPending) --pendingTexts_;
    forms_[position] = formOf(text, plainLiteral);
    elements_[position].value = Value(std::move(text));
    stamps_[position] = ++writes_;
}

// The text given back is only a buffer to the caller: a held number's text is not written
// into it first.
void NamedStore::exchangeText(std::size_t position, Text& text, bool plainLiteral) {
    if (!hasCharactersFor(position, text.size())) failCharacters();
    characters_ = characters_ - lengthAt(position) + text.size();
    if (forms_[position].textPending) --pendingTexts_;
    forms_[position] = formOf(text, plainLiteral);
    Value held = std::exchange(elements_[position].value, Value(std::move(text)));
    text = std::move(held).textForm();
    stamps_[position] = ++writes_;
}

void NamedStore::putWholeNumber(std::size_t position, double value) {
    if (!holdWholeNumber(position, value)) failCharacters();
}

// Records the number and the length its text will have, but leaves the text unwritten. Returns
// false with nothing changed when the characters do not fit.
bool NamedStore::holdWholeNumber(std::size_t position, double value) {
    std::size_t length = wholeNumberFormLength(value);
    if (!hasCharactersFor(position, length)) return false;
    characters_ = characters_ - lengthAt(position) + length;
    StoredForm& form = forms_[position];
    // Counts entries, not writes: a second number held before the text is written adds nothing.
    if (!form.textPending) ++pendingTexts_;
    form = StoredForm{value, false, true, static_cast<std::uint8_t>(length)};
    stamps_[position] = ++writes_;
    return true;
}

bool NamedStore::stepAcrossLengths(std::size_t position, double sum) {
    // A whole number plus or minus 1 is whole and never -0: only its size can leave.
    if (!(std::fabs(sum) < kExactWholeLimit) || !holdWholeNumber(position, sum)) return false;
    StoredForm& form = forms_[position];
    // The minus sign is part of the length but not a digit: -10 has length 3 and 2 digits.
    std::size_t digits = form.pendingLength - (sum < 0 ? 1 : 0);
    double lowest = 1;  // of the magnitudes with that many digits
    for (std::size_t k = 1; k < digits; ++k) lowest *= 10;
    double highest = lowest * 10 - 1;
    // One digit: 0 to 9, but -9 to -1, as "-0" is no number form.
    if (digits == 1) lowest = sum < 0 ? 1 : 0;
    // The range in which the text length stays the same: a sum of 100 gives 100 to 999, and -10
    // gives -99 to -10, the bounds swapping with the sign. It is set after `holdWholeNumber`,
    // which replaces the whole form.
    form.sameLengthLowest = sum < 0 ? -highest : lowest;
    form.sameLengthHighest = sum < 0 ? -lowest : highest;
    return true;
}

// Needs a form that holds a whole number. The old text is moved out to serve as the buffer.
// Neither `characters_` nor the stamp changes, as both were updated when the number was held.
void NamedStore::writeHeldNumber(std::size_t position) const {
    StoredForm& form = forms_[position];
    Value& value = elements_[position].value;
    Text text = std::exchange(value, Value()).textForm();
    writeWholeNumberForm(*form.wholeNumber, text);
    value = Value(std::move(text));
    form.textPending = false;
    --pendingTexts_;
}

void NamedStore::writePendingTexts() const {
    // Stops as soon as no text is pending, so entries after the last pending one are not visited.
    for (std::size_t position = 0; position < elements_.size() && pendingTexts_ != 0; ++position)
        writePendingText(position);
}

}  // namespace tandrel
