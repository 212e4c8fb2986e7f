// The fields of one engine object, shared by the engine's subsystems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "lib/frm_base.h"
#include "store/named_store.h"
#include "tandrel/engine.h"
#include "tandrel/platform.h"
#include "tandrel/value.h"

namespace tandrel {

struct EngineState {
    explicit EngineState(Platform& platformIn) : platform(platformIn) {}

    NamedStore varTable;
    NamedStore prpTable;
    /// Script windows by window number; an empty slot holds no window yet.
    std::vector<std::unique_ptr<frmBase>> frmTable;
    Text swapDir;
    int16_t versionMajor = 0;
    int16_t versionMinor = 0;
    int16_t versionRevision = 1;
    Text sourceExt;
    Text compiledExt;
    bool stopFlag = false;

    Platform& platform;
    /// The application directory as `GetDir` reports it (no trailing "/").
    std::filesystem::path applicationDir;
    /// Where intermediate files go: `swapDir`, or a per-user directory when that cannot be
    /// written to.
    std::filesystem::path intermediateDir;
    /// What the most recent precompilation refused, for tools (empty after a success).
    std::optional<PrecompilerRefusal> precompilerRefusal;
};

}  // namespace tandrel
