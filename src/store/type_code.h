// The type codes of variable names, given by the name's last character.
#pragma once

#include <cstdint>

#include "tandrel/value.h"

namespace tandrel {

/// What `Tipo` reports for a name: its type character's code, or `untyped`.
enum class TypeCode : int16_t { text = 1, number = 2, boolean = 3, untyped = 99 };

/// The type code of `name`: "$" text, "%" number, "@" boolean; any other last character, or
/// none, is untyped.
inline TypeCode typeCodeOf(const Text& name) {
    if (name.empty()) return TypeCode::untyped;
    switch (name.back()) {
        case u'$': return TypeCode::text;
        case u'%': return TypeCode::number;
        case u'@': return TypeCode::boolean;
        default: return TypeCode::untyped;
    }
}

}  // namespace tandrel
