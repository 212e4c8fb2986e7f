// The engine object: its creation, and the thin public layer of its methods over the
// subsystems' own functions.
#include "tandrel/engine.h"

#include <system_error>

#include "core/boxes.h"
#include "core/intermediate_dir.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "core/text_ops.h"
#include "core/text_utils.h"
#include "eval/expression.h"
#include "eval/formula.h"
#include "eval/resolve.h"
#include "exec/executor.h"
#include "exec/line_analysis.h"
#include "exec/loader.h"
#include "lib/call_expansion.h"
#include "lib/call_readings.h"
#include "lib/database_session.h"
#include "lib/frm_base.h"
#include "lib/library.h"
#include "lib/library_registry.h"
#include "precompiler/precompiler.h"
#include "store/named_store.h"
#include "store/properties.h"
#include "store/type_code.h"
#include "store/variables.h"

namespace tandrel {
namespace {

// The application directory without its trailing "/" (the root "/" becomes the empty text).
std::filesystem::path withoutTrailingSlash(const std::filesystem::path& dir) {
    std::string s = dir.string();
    // One slash at most is removed, so "/opt/app/" becomes "/opt/app". Callers can then append "/"
    // and a name without doubling it.
    if (!s.empty() && s.back() == '/') s.pop_back();
    return std::filesystem::path(s);
}

/// Closes the database a script opened when its run ends, however it ends, so that no run
/// leaves a connection, a lock or a transaction behind.
class DatabaseRunEnd {
public:
    explicit DatabaseRunEnd(EngineState& state) : state_(state) {}
    ~DatabaseRunEnd() { closeDatabase(state_); }
    // A copy would close the database a second time, possibly while the run is still using it.
    DatabaseRunEnd(const DatabaseRunEnd&) = delete;
    DatabaseRunEnd& operator=(const DatabaseRunEnd&) = delete;

private:
    EngineState& state_;
};

}  // namespace

// The state's parts are defined by their subsystems, which the engine object sees whole.
EngineState::EngineState(Platform& platformIn)
    : varTable(std::make_unique<NamedStore>("variable")),
      prpTable(std::make_unique<NamedStore>("property")),
      callReadings(std::make_unique<CallReadings>()),
      database(std::make_unique<DatabaseSession>()),
      platform(platformIn) {
    // A driver asks this while a statement runs, so that the interrupt and the time limit
    // stop the statement too.
    database->waits.shouldStop = [this] { return runControl.shouldStop(); };
}

// The database closes while the run control its driver polls is still there.
EngineState::~EngineState() { closeDatabase(*this); }

// The state keeps `platform` by reference, so the host must keep that object alive longer than the
// engine. The steps below depend on their order: the application directory decides `swapDir`, and
// `swapDir` is the first choice for the intermediate directory.
MainT::MainT(Platform& platform, std::optional<std::filesystem::path> applicationDir)
    : state_(std::make_unique<EngineState>(platform)) {
    EngineState& s = *state_;
    s.applicationDir =
        withoutTrailingSlash(applicationDir ? *applicationDir : platform.applicationDir());
    // swapDir is the application directory's "swap" entry when one exists (a plain file of
    // that name passes the test too), else the application directory itself.
    Text dir = fromPath(s.applicationDir);
    // With an error code, a lookup that fails counts as "no such entry" and does not stop the
    // engine from being created.
    std::error_code ec;
    if (std::filesystem::exists(s.applicationDir / "swap", ec))
        s.swapDir = dir + u"/swap";
    else
        s.swapDir = dir;
    s.intermediateDir = chooseIntermediateDir(toPath(s.swapDir), platform.userDataDir());
    // The property store reaches the libraries' property effects through this hook.
    s.propertyEffect = applyPropertyEffect;
    resetStores(s);
    s.versionMajor = 0;
    s.versionMinor = 0;
    s.versionRevision = 1;
    s.sourceExt = u".wccj";
    s.compiledExt = u".wj";
}

// Destroying `state_` runs the destructor of `EngineState`, which closes a database still open,
// for example one opened through `Exec`, which has no `DatabaseRunEnd` of its own.
MainT::~MainT() = default;

// The interface methods, in interface order.

void MainT::add_var(const Text& nome, const Text& valor) { addVariable(*state_, nome, valor); }

Value MainT::get_var(const Text& nome) { return variableValue(*state_, nome); }

void MainT::set_prp(const Text& nome, const Text& valor) { setProperty(*state_, nome, valor); }

Value MainT::get_prp(const Text& nome) { return propertyValue(*state_, nome); }

void MainT::Run(const Text& file) {
    // This must be declared before the run starts: its destructor then closes the database after
    // `runSource` has returned or thrown, not before.
    DatabaseRunEnd databaseEnd(*state_);
    // Run passes on the compiled name belonging to `file` and no source bytes. `runInMemory` calls
    // the same function without a compiled name and may supply the bytes itself.
    runSource(*state_, file, tandrel::compiledNameFor(*state_, file), nullptr);
}

void MainT::RunC(const Text& file) {
    DatabaseRunEnd databaseEnd(*state_);
    // The empty last argument means that no script text is supplied; `runCompiledScript` passes
    // its text in that place.
    runCompiled(*state_, file, std::nullopt);
}

// `inIDE` changes nothing.
void MainT::Exec(LineList& collinha, bool) { execute(*state_, collinha); }

Value MainT::Eval2(const Text& expr) { return evaluate(*state_, expr); }

Text MainT::FormatEval(const Text& expr) { return evaluateUnquoted(*state_, expr); }

Value MainT::EvalFunc(const Text& linha) { return expandCalls(*state_, linha); }

Value MainT::Resolve(Text& linha) { return resolve(*state_, linha); }

Value MainT::EvalEQ(const Text& expr) { return formulaValue(*state_, expr); }

// The libraries without window numbers run their functions as window 1.
Value MainT::Execute_System(const Text& funcaow) {
    return runLibrary(*state_, systemEntries(), funcaow, 1);
}

Value MainT::Execute_Numeric(const Text& funcaow) {
    return runLibrary(*state_, numericEntries(), funcaow, 1);
}

Value MainT::Execute_String(const Text& funcaow) {
    return runLibrary(*state_, stringEntries(), funcaow, 1);
}

Value MainT::Execute_Form(const Text& funcaow, int16_t instance) {
    // Unlike the libraries above, this one takes its window number from the caller.
    return runLibrary(*state_, formEntries(), funcaow, instance);
}

Value MainT::Execute_Printer(const Text& funcaow) { return printerAnswer(funcaow); }

Value MainT::EvalProp(const Text& linha) { return expandProperties(*state_, linha); }

// The constructor has already removed the trailing slash, so a script has to add "/" before a file
// name.
Value MainT::GetDir() { return Value(fromPath(state_->applicationDir)); }

// The code is worked out from the name alone; no state is passed, so a stored value plays no part.
int16_t MainT::Tipo(const Text& nome) { return static_cast<int16_t>(typeCodeOf(nome)); }

bool MainT::validVar(const Text& name) { return isValidVariableName(name); }

void MainT::SplitFile(const Text& file, LineList& matriz) { splitFile(file, matriz); }

void MainT::showError(int16_t n, int16_t linha) { showNumberedError(*state_, n, linha); }

int16_t MainT::get_args(const Text& linha, ArgList& cArgs) { return splitArguments(linha, cArgs); }

bool MainT::InStr2(const Text& String1, const Text& String2) {
    // The second text is a comma-separated list: "x,bc" is found in "abc" through its second part.
    // An empty part, as in "x,,y", matches any text that is not empty.
    return anyPartOccurs(String1, String2);
}

bool MainT::PreCompiler(const Text& arq_origem, const Text& arq_destino) {
    // Only success or failure is returned. After a refusal the details can be read through
    // `lastPrecompilerRefusal`.
    return precompile(*state_, arq_origem, &arq_destino).has_value();
}

Text MainT::Replace2(const Text& expression, const Text& Find, const Text& ReplaceWith,
                     int16_t Start, int16_t Count) {
    // Whatever stands before Start is dropped from the result. Replacing "," by ";" in "a,a,a"
    // with Start 3 and Count 1 gives "a;a", not "a,a;a".
    return replaceOutsideLiterals(expression, Find, ReplaceWith, Start, Count);
}

Value MainT::Replace3(const Text& expression, const Text& what, const Text& ReplaceWith) {
    // Only whole words outside literals change: replacing x by z in `x+xy+"x"` gives `z+xy+"x"`.
    return Value(replaceWholeWords(expression, what, ReplaceWith));
}

Value MainT::CountChar(Text& linha, Text& ch) {
    // Commas in `a,"b,c",d` count as 2, since the one inside the literal is skipped. An empty
    // `ch`, or one longer than a single character, gives 0.
    return Value::number(countOutsideLiterals(linha, ch));
}

void MainT::Join(const Text& arq_origem, const Text& arq_destino) {
    joinIncludes(*state_, arq_origem, arq_destino);
}

void MainT::AAdd(const Text& elemento, LineList& matriz) { appendLine(elemento, matriz); }

void MainT::AClear(LineList& matriz) { clearLines(matriz); }

void MainT::DelCollection(ArgList& col) { releaseCollection(col); }

Text MainT::GetVersion() {
    const EngineState& s = *state_;
    Text version = decimalText(s.versionMajor) + u"." + decimalText(s.versionMinor);
    // A zero revision is left out: 0, 0 and 1 give "0.0.1", while 0, 0 and 0 would give "0.0".
    if (s.versionRevision != 0) version += u"." + decimalText(s.versionRevision);
    return version;
}

// The tool helpers.

std::optional<PrecompilerRefusal> lastPrecompilerRefusal(const MainT& engine) {
    return stateOf(engine).precompilerRefusal;
}

std::optional<SourceLine> lastFailureLocation(const MainT& engine) {
    return stateOf(engine).failureLocation;
}

const PrecompilationReport& lastPrecompilation(const MainT& engine) {
    // The caller gets a reference into the engine's state, not a copy. It must not outlive the
    // engine, and a later precompilation can change what it shows.
    return stateOf(engine).precompilation;
}

void setExecutionObserver(MainT& engine, ExecutionObserver* observer) {
    // Only the pointer is kept, so the observer must stay alive until it is replaced or set to
    // null.
    stateOf(engine).observer = observer;
}

std::vector<NamedValue> storedVariables(const MainT& engine) {
    return storedVariables(stateOf(engine));
}

std::uint64_t errorBoxesShown(const MainT& engine) { return stateOf(engine).errorBoxesShown; }

bool databaseLibrariesOn(MainT& engine) { return databaseLibrariesOn(stateOf(engine)); }

// Only this flag is cleared; an interrupt request is kept separately in `runControl` and is not
// touched here.
void clearStopFlag(MainT& engine) { stateOf(engine).stopFlag = false; }

Text compiledNameFor(const MainT& engine, const Text& file) {
    return compiledNameFor(stateOf(engine), file);
}

void runInMemory(MainT& engine, const Text& file, const std::string* sourceBytes) {
    DatabaseRunEnd databaseEnd(stateOf(engine));
    // `sourceBytes` may be null, as it is when `Run` calls this function.
    runSource(stateOf(engine), file, std::nullopt, sourceBytes);
}

void runCompiledScript(MainT& engine, std::string_view script, const Text& name) {
    DatabaseRunEnd databaseEnd(stateOf(engine));
    runCompiled(stateOf(engine), name, script);
}

// Host control.

bool MainT::interrupt() noexcept { return state_->runControl.interrupt(); }

void MainT::setLimits(const RunLimits& limits) { state_->runControl.setLimits(limits); }

RunLimits MainT::limits() const { return state_->runControl.limits(); }

void MainT::checkRunLimits() { state_->runControl.check(); }

std::optional<std::chrono::steady_clock::time_point> MainT::runDeadline() const {
    return state_->runControl.deadline();
}

void MainT::setSourceReading(const SourceReading& reading) { state_->sourceReading = reading; }

SourceReading MainT::sourceReading() const { return state_->sourceReading; }

// This replaces the directory chosen by the constructor as it stands; whether it exists or can be
// written to is not tested here.
void MainT::setIntermediateDir(const std::filesystem::path& dir) { state_->intermediateDir = dir; }

void MainT::setStartingValues(std::vector<NamedValue> variables,
                              std::vector<NamedValue> properties) {
    // The values are only kept here and the stores stay as they are. They are stored when a run
    // starts, right after it empties the stores. Each call replaces both earlier lists, so an
    // empty list removes the previous values.
    state_->startingVariables = std::move(variables);
    state_->startingProperties = std::move(properties);
}

void MainT::setDatabaseLibraries(DatabaseLibraries libraries) {
    DatabaseSession& session = *state_->database;
    // The timeout has to be read before the next line moves `libraries` away. It is kept beside
    // `shouldStop`, which stays as the state's constructor set it.
    session.waits.busyTimeout = libraries.busyTimeout;
    session.options = std::move(libraries);
}

}  // namespace tandrel
