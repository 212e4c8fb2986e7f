// The failure text of running compiled lines, for tests that compare it with a table.
#pragma once

#include <string>

#include "tandrel/engine.h"

namespace tandrel::testing {

/// What `Exec` of `lines` fails with, or "no failure" when it ends normally.
inline std::string execFailure(MainT& engine, LineList lines) {
    try {
        engine.Exec(lines, false);
    } catch (const Failure& f) {
        return f.what();
    }
    return "no failure";
}

}  // namespace tandrel::testing
