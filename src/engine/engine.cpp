// The engine object: creation, the store reset, directory, version and the numbered error boxes.
#include "tandrel/engine.h"

#include <system_error>

#include "core/boxes.h"
#include "core/intermediate_dir.h"
#include "core/text_convert.h"
#include "core/text_ops.h"

namespace tandrel {
namespace {

// The application directory without its trailing "/" (the root "/" becomes the empty text).
std::filesystem::path withoutTrailingSlash(const std::filesystem::path& dir) {
    std::string s = dir.string();
    if (!s.empty() && s.back() == '/') s.pop_back();
    return std::filesystem::path(s);
}

}  // namespace

MainT::MainT(Platform& platform, std::optional<std::filesystem::path> applicationDir)
    : state_(std::make_unique<EngineState>(platform)) {
    EngineState& s = *state_;
    s.applicationDir =
        withoutTrailingSlash(applicationDir ? *applicationDir : platform.applicationDir());
    // swapDir is the application directory's "swap" entry when one exists (a plain file of
    // that name passes the test too), else the application directory itself.
    Text dir = fromPath(s.applicationDir);
    std::error_code ec;
    if (std::filesystem::exists(s.applicationDir / "swap", ec))
        s.swapDir = dir + u"/swap";
    else
        s.swapDir = dir;
    s.intermediateDir = chooseIntermediateDir(toPath(s.swapDir), platform.userDataDir());
    ResetStores();
    s.versionMajor = 0;
    s.versionMinor = 0;
    s.versionRevision = 1;
    s.sourceExt = u".wccj";
    s.compiledExt = u".wj";
}

MainT::~MainT() = default;

std::optional<SourceLine> MainT::lastFailureLocation() const { return state_->failureLocation; }

const PrecompilationReport& MainT::lastPrecompilation() const { return state_->precompilation; }

std::uint64_t MainT::errorBoxesShown() const { return state_->errorBoxesShown; }

Value MainT::GetDir() { return Value(fromPath(state_->applicationDir)); }

Text MainT::GetVersion() {
    const EngineState& s = *state_;
    Text version = decimalText(s.versionMajor) + u"." + decimalText(s.versionMinor);
    if (s.versionRevision != 0) version += u"." + decimalText(s.versionRevision);
    return version;
}

bool MainT::interrupt() noexcept { return state_->runControl.interrupt(); }

void MainT::setLimits(const RunLimits& limits) { state_->runControl.setLimits(limits); }

RunLimits MainT::limits() const { return state_->runControl.limits(); }

void MainT::checkRunLimits() { state_->runControl.check(); }

std::optional<std::chrono::steady_clock::time_point> MainT::runDeadline() const {
    return state_->runControl.deadline();
}

void MainT::setIntermediateDir(const std::filesystem::path& dir) { state_->intermediateDir = dir; }

void MainT::setSourceReading(const SourceReading& reading) { state_->sourceReading = reading; }

SourceReading MainT::sourceReading() const { return state_->sourceReading; }

void MainT::showError(int16_t n, int16_t linha) {
    struct Row {
        const char16_t* text;
        const char16_t* title;
        bool withLine;
    };
    // Number 2 has no message of its own: it shows the same box as any unknown number.
    static constexpr Row kInvalid{u"Invalid error number!!", u"Self-Error", false};
    static constexpr Row kRows[] = {
        {u"'(' or ')' Expected at line ", u"Error", true},
        kInvalid,
        {u"Invalid arguments at line ", u"Error", true},
        {u"Variable not found at line: ", u"Error", true},
        {u"Invalid variable name at line: ", u"Error", true},
        {u"Error in formula at line: ", u"Error", true},
        {u"Type mismatch at line: ", u"Error", true},
        {u"A instância do form deve ser aberta com o método 'open'", u"Erro", false},
        {u"Propriedade não encontrada: ", u"Error", true},
    };
    const Row& row = (n >= 1 && n <= 9) ? kRows[n - 1] : kInvalid;
    Text text = row.text;
    if (row.withLine) text += decimalText(linha);
    showErrorBox(*state_, text, row.title, BoxIcon::None);
}

}  // namespace tandrel
