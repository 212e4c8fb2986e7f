// The value type: empty, text or number, and its text form.
#include "tandrel/value.h"

#include <cmath>
#include <utility>

#include "core/numbers.h"

namespace tandrel {

Value::Value(Text text) : kind_(Kind::text), text_(std::move(text)) {}

Value::Value(const char16_t* text) : kind_(Kind::text), text_(text) {}

Value Value::number(double number) {
    Value v;
    v.kind_ = Kind::number;
    v.number_ = number;
    return v;
}

Text Value::textForm() const& {
    switch (kind_) {
        case Kind::empty: return {};
        case Kind::text: return text_;
        case Kind::number: return engineNumberForm(number_);
    }
    return {};
}

Text Value::textForm() && {
    // Only an expiring value gives its text away; the caller must not count on that text
    // afterwards.
    if (kind_ == Kind::text) return std::move(text_);
    return std::as_const(*this).textForm();
}

bool Value::operator==(const Value& other) const {
    // Nothing is converted for the comparison: the text "1" and the number 1 differ. A NaN number
    // is not even equal to itself.
    return kind_ == other.kind_ && text_ == other.text_ && number_ == other.number_;
}

}  // namespace tandrel
