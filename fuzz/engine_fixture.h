// One fresh engine per fuzz input, on the silent platform, in the scratch folder.
#pragma once

#include "silent_platform.h"
#include "tandrel/engine.h"

namespace tandrel::fuzz {

/// An engine with its platform; the application directory and, while it lives, the current
/// directory are the scratch folder.
struct FuzzEngine {
    InScratchDir inScratchDir;
    SilentPlatform platform{scratchDir()};
    MainT engine{platform, scratchDir()};
};

/// Runs `call`; a `Failure` is the engine's own run-time failure and ends the call normally.
/// Anything else escapes and is a finding.
template <typename Call>
void allowingFailure(Call&& call) {
    try {
        call();
    } catch (const Failure&) {
    }
}

}  // namespace tandrel::fuzz
