// The fields of one engine object, shared by the engine's subsystems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/run_control.h"
#include "tandrel/engine.h"
#include "tandrel/platform.h"
#include "tandrel/source_text.h"
#include "tandrel/value.h"

namespace tandrel {

class CallReadings;
struct DatabaseSession;
class NamedStore;
class frmBase;

/// The engine's own fields. The stores and the windows are defined by their subsystems; this
/// header only names them, and the engine object (engine/engine.cpp) makes and destroys them.
struct EngineState {
    explicit EngineState(Platform& platformIn);
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    /// The variable store and the property store.
    std::unique_ptr<NamedStore> varTable;
    std::unique_ptr<NamedStore> prpTable;
    /// Library call texts already read against their tables.
    std::unique_ptr<CallReadings> callReadings;
    /// Script windows by window number; an empty slot holds no window yet.
    std::vector<std::unique_ptr<frmBase>> frmTable;
    /// The Database and Recordset libraries: their switch, drivers and open database.
    std::unique_ptr<DatabaseSession> database;
    Text swapDir;
    int16_t versionMajor = 0;
    int16_t versionMinor = 0;
    int16_t versionRevision = 1;
    Text sourceExt;
    Text compiledExt;
    bool stopFlag = false;
    /// Whether lines and library arguments may take the prepared fast paths. Off, every line
    /// runs on the text path alone, which defines the language; the differential tests run
    /// the same programs both ways and compare everything a script can observe.
    bool preparedExecution = true;
    /// The host's interrupt request and the limits of runs.
    RunControl runControl;

    Platform& platform;
    /// The application directory as `GetDir` reports it (no trailing "/").
    std::filesystem::path applicationDir;
    /// Where intermediate files go: `swapDir`, or a per-user directory when that cannot be
    /// written to.
    std::filesystem::path intermediateDir;
    /// What storing a property does before the store, given by the engine at creation: the
    /// effect of the library the name belongs to (a "Form." name changes a window).
    void (*propertyEffect)(EngineState& state, const Text& name, const Text& value) = nullptr;
    /// What every run stores right after emptying the stores (see `setStartingValues`).
    std::vector<NamedValue> startingVariables;
    std::vector<NamedValue> startingProperties;
    /// How many of its own error boxes the engine has shown.
    std::uint64_t errorBoxesShown = 0;
    /// How source scripts and include files are read.
    SourceReading sourceReading;
    /// What the most recent precompilation refused, for tools (empty after a success).
    std::optional<PrecompilerRefusal> precompilerRefusal;
    /// The number format of the run in progress (see `RunNumberFormat`); empty outside a run.
    std::optional<NumberFormat> runNumberFormat;

    /// What the most recent precompilation found out about the user's files, for tools.
    PrecompilationReport precompilation;
    /// Where the failure that ended the latest run happened, for tools.
    std::optional<SourceLine> failureLocation;
    /// The tool told about every executed line and stored value; none when null.
    ExecutionObserver* observer = nullptr;

    /// How the user's locale writes numbers: the format of the run in progress, or the
    /// platform's answer outside a run.
    NumberFormat numberFormat() const {
        return runNumberFormat ? *runNumberFormat : platform.numberFormat();
    }
};

/// Asking the platform for the number format reads the environment and builds a locale, so a
/// run of the executor asks once, when it starts, and every numeric step and library call of
/// the run uses that answer. The outermost run sets it and clears it when it ends.
class RunNumberFormat {
public:
    explicit RunNumberFormat(EngineState& state)
        : state_(state), outermost_(!state.runNumberFormat) {
        if (outermost_) state_.runNumberFormat = state_.platform.numberFormat();
    }
    ~RunNumberFormat() {
        if (outermost_) state_.runNumberFormat.reset();
    }
    RunNumberFormat(const RunNumberFormat&) = delete;
    RunNumberFormat& operator=(const RunNumberFormat&) = delete;

private:
    EngineState& state_;
    bool outermost_;
};

/// The state of `engine`, for the engine's own sources.
inline EngineState& stateOf(MainT& engine) { return *engine.state_; }
inline const EngineState& stateOf(const MainT& engine) { return *engine.state_; }

}  // namespace tandrel
