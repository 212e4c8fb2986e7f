// The differential run of a compiled program with prepared execution on and off.
#include "prepared_differential.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "core/state.h"
#include "core/text_convert.h"
#include "store/named_store.h"
#include "tandrel/failure.h"
#include "tandrel/tool_support.h"

namespace tandrel::testing {
namespace {

/// Keeps what the observer is told.
class TraceRecorder : public ExecutionObserver {
public:
    explicit TraceRecorder(std::vector<TraceEvent>& events) : events_(events) {}
    void lineStarts(std::size_t index, const Text& line) override {
        events_.push_back(TraceEvent{true, index, {}, line});
    }
    void stored(const Text& target, const Text& text) override {
        events_.push_back(TraceEvent{false, 0, target, text});
    }

private:
    std::vector<TraceEvent>& events_;
};

/// The compiled script holding `lines`: Windows-1252 bytes, CR LF after each line.
std::string compiledScript(const std::vector<Text>& lines) {
    std::string bytes;
    for (const Text& line : lines) bytes += encodeCp1252(line) + "\r\n";
    return bytes;
}

StoredEntry entryOf(const Text& name, const Value& value) {
    return StoredEntry{name, value.kind(), value.textForm()};
}

/// Runs `call`, keeping the failure that ends it and where it happened (nothing when none).
template <typename Call>
void keepingFailure(MainT& engine, RunObservation& seen, Call&& call) {
    seen.failure.reset();
    seen.failureLine = 0;
    seen.failureText.clear();
    try {
        call();
    } catch (const Failure& failure) {
        seen.failure = failure.what();
        if (auto where = lastFailureLocation(engine)) {
            seen.failureLine = where->line;
            seen.failureText = where->text;
        }
    }
}

void readStores(MainT& engine, RecordingPlatform& platform, RunObservation& seen) {
    for (const NamedValue& v : storedVariables(engine))
        seen.variables.push_back(entryOf(v.name, v.value));
    for (const NamedValue& p : stateOf(engine).prpTable->elements())
        seen.properties.push_back(entryOf(p.name, p.value));
    // Reading a variable back may show a box of its own; what it shows belongs to the run.
    for (const StoredEntry& v : seen.variables) {
        if (v.name.empty()) continue;
        try {
            seen.variablesRead.push_back(entryOf(v.name, engine.get_var(v.name)));
        } catch (const Failure& failure) {
            seen.variablesRead.push_back(
                StoredEntry{v.name, Value::Kind::empty, u16(failure.what())});
        }
    }
    seen.events = platform.events;
    seen.errorBoxes = errorBoxesShown(engine);
}

std::string utf8(const Text& text) { return toUtf8(text); }

std::string kindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::empty: return "empty";
        case Value::Kind::text: return "text";
        case Value::Kind::number: return "number";
    }
    return "?";
}

std::string describe(const UiEvent& e) {
    std::ostringstream out;
    out << e.kind << " title \"" << utf8(e.title) << "\" text \"" << utf8(e.text) << "\" style "
        << e.style;
    if (e.kind == "window") out << " window " << e.window << " " << e.action;
    return out.str();
}

std::string describe(const StoredEntry& e) {
    return utf8(e.name) + " = " + kindName(e.kind) + " \"" + utf8(e.text) + "\"";
}

std::string describe(const TraceEvent& e) {
    if (e.lineStarted) return "line " + std::to_string(e.index) + " starts: " + utf8(e.text);
    return "stored " + utf8(e.name) + " = \"" + utf8(e.text) + "\"";
}

/// The first difference between two lists: the position and both entries (or their end).
template <typename Entry>
std::optional<std::string> listDifference(const char* what, const std::vector<Entry>& prepared,
                                          const std::vector<Entry>& textPath) {
    std::size_t common = std::min(prepared.size(), textPath.size());
    for (std::size_t i = 0; i <= common; ++i) {
        bool preparedEnds = i == prepared.size();
        bool textEnds = i == textPath.size();
        if (preparedEnds && textEnds) return std::nullopt;
        if (!preparedEnds && !textEnds && prepared[i] == textPath[i]) continue;
        std::ostringstream out;
        out << what << " #" << i + 1 << ": prepared "
            << (preparedEnds ? std::string("(none)") : describe(prepared[i])) << "; text path "
            << (textEnds ? std::string("(none)") : describe(textPath[i]));
        return out.str();
    }
    return std::nullopt;
}

std::string describeFailure(const RunObservation& seen) {
    if (!seen.failure) return "no failure";
    return "\"" + *seen.failure + "\" at line " + std::to_string(seen.failureLine) + " (" +
           utf8(seen.failureText) + ")";
}

}  // namespace

std::optional<std::string> firstDifference(const RunObservation& prepared,
                                           const RunObservation& textPath) {
    if (auto d = listDifference("box or window", prepared.events, textPath.events)) return d;
    if (prepared.failure != textPath.failure || prepared.failureLine != textPath.failureLine ||
        prepared.failureText != textPath.failureText)
        return "failure: prepared " + describeFailure(prepared) + "; text path " +
               describeFailure(textPath);
    if (auto d = listDifference("variable", prepared.variables, textPath.variables)) return d;
    if (auto d = listDifference("variable read", prepared.variablesRead, textPath.variablesRead))
        return d;
    if (auto d = listDifference("property", prepared.properties, textPath.properties)) return d;
    if (prepared.errorBoxes != textPath.errorBoxes)
        return "error boxes counted: prepared " + std::to_string(prepared.errorBoxes) +
               "; text path " + std::to_string(textPath.errorBoxes);
    if (auto d = listDifference("trace event", prepared.trace, textPath.trace)) return d;
    return std::nullopt;
}

namespace {

std::string describeSetting(const RunSetting& setting) {
    std::string text = setting.traced ? "traced" : "untraced";
    if (setting.repeats > 1) text += ", run " + std::to_string(setting.repeats) + " times";
    if (setting.execAgain) text += ", then changed by the host and executed again";
    if (setting.observerToggledByBoxes) text += ", the observer attached and taken away by boxes";
    if (setting.hostExecutesAtFirstBox) text += ", the lines executed by the host at the first box";
    if (setting.maxSteps) text += ", at most " + std::to_string(*setting.maxSteps) + " steps";
    return text;
}

/// What the host stores before it executes the lines again: a fraction where a whole number
/// may be held, negative zero, a text, a number at the 15-digit limit.
const std::pair<const char16_t*, const char16_t*> kHostValues[] = {
    {u"a%", u"2.5"}, {u"b%", u"-0"}, {u"t$", u"\"host\""}, {u"f%", u"999999999999999"}};

const NumberFormat kDecimalCommaFormat{u',', u'.', true};

void execAgain(MainT& engine, const std::vector<Text>& lines, RecordingPlatform& platform,
               RunObservation& seen) {
    keepingFailure(engine, seen, [&] {
        for (const auto& [name, value] : kHostValues) engine.add_var(name, value);
        // The user changed the number format meanwhile: what a run prepared must not keep
        // the old one.
        platform.format =
            platform.format.decimalSeparator == u'.' ? kDecimalCommaFormat : NumberFormat{};
        platform.events.clear();
        seen.trace.clear();
        clearStopFlag(engine);
        LineList list(lines.begin(), lines.end());
        engine.Exec(list, false);
    });
}

/// Step limits that stop the run at its first lines, halfway, around its last line, in the
/// middle of a loop body (at the first and at the last line that starts a second time and is
/// not a while line's retest), and on an if line and the first line of its branch (the first
/// if line that starts a second time, else the first one): a limit of k lets k lines start
/// and stops the next one.
std::set<std::uint64_t> stepLimitsFor(const std::vector<TraceEvent>& trace) {
    std::set<std::uint64_t> limits{1, 2, 3};
    std::set<std::size_t> started;
    std::uint64_t steps = 0;
    std::optional<std::uint64_t> firstAgain;
    std::optional<std::uint64_t> lastAgain;
    std::optional<std::uint64_t> firstIf;
    std::optional<std::uint64_t> firstIfAgain;
    for (const TraceEvent& e : trace) {
        if (!e.lineStarted) continue;
        bool again = !started.insert(e.index).second;
        if (again && e.text.rfind(u"while‹", 0) != 0) {
            if (!firstAgain) firstAgain = steps;
            lastAgain = steps;
        }
        if (e.text.rfind(u"if‹", 0) == 0) {
            if (!firstIf) firstIf = steps;
            if (again && !firstIfAgain) firstIfAgain = steps;
        }
        ++steps;
    }
    if (steps > 0) limits.insert({steps / 2, steps - 1, steps, steps + 1});
    if (firstAgain) limits.insert({*firstAgain, *lastAgain});
    if (auto ifLine = firstIfAgain ? firstIfAgain : firstIf) limits.insert({*ifLine, *ifLine + 1});
    limits.erase(0);
    return limits;
}

/// The recording platform of one run, which may attach and take away the observer at each
/// box it shows, and may act as the host while the first box is open.
class RunPlatform : public RecordingPlatform {
public:
    /// What the host does while the first box is open.
    std::function<void()> atFirstBox;
    /// From now on each box toggles `observer` on `engine`; `attached` says whether it is
    /// attached now.
    void toggleWith(MainT& engine, ExecutionObserver& observer, bool attached) {
        engine_ = &engine;
        observer_ = &observer;
        attached_ = attached;
    }
    void stopToggling() { engine_ = nullptr; }
    int messageBox(const Text& text, const Text& title, int style) override {
        boxShown();
        return RecordingPlatform::messageBox(text, title, style);
    }
    Text inputBox(const Text& prompt, const Text& title) override {
        boxShown();
        return RecordingPlatform::inputBox(prompt, title);
    }

private:
    void boxShown() {
        if (atFirstBox && ++boxes_ == 1) atFirstBox();
        if (!engine_) return;
        attached_ = !attached_;
        setExecutionObserver(*engine_, attached_ ? observer_ : nullptr);
    }
    int boxes_ = 0;
    MainT* engine_ = nullptr;
    ExecutionObserver* observer_ = nullptr;
    bool attached_ = false;
};

}  // namespace

RunObservation observeRun(const DifferentialProgram& program, const RunSetting& setting) {
    RunPlatform platform;
    platform.format = program.format;
    platform.buttonAnswers.assign(program.buttonAnswers.begin(), program.buttonAnswers.end());
    platform.inputAnswers.assign(program.inputAnswers.begin(), program.inputAnswers.end());
    MainT engine(platform);
    stateOf(engine).preparedExecution = setting.prepared;
    engine.setLimits(RunLimits{setting.maxSteps.value_or(program.stepLimit), std::nullopt});

    RunObservation seen;
    TraceRecorder recorder(seen.trace);
    if (setting.traced) setExecutionObserver(engine, &recorder);
    if (setting.observerToggledByBoxes) platform.toggleWith(engine, recorder, setting.traced);
    const LineList hostLines(program.lines.begin(), program.lines.end());
    if (setting.hostExecutesAtFirstBox) {
        platform.atFirstBox = [&] {
            for (const auto& [name, value] : kHostValues) engine.add_var(name, value);
            LineList lines = hostLines;
            engine.Exec(lines, false);
        };
    }
    std::string script = compiledScript(program.lines);
    for (int run = 0; run < setting.repeats; ++run) {
        if (run + 1 == setting.repeats) {
            // Only the last run is observed: the earlier ones leave prepared lines behind.
            platform.events.clear();
            seen.trace.clear();
        }
        keepingFailure(engine, seen, [&] { runCompiledScript(engine, script, u"program.wj"); });
    }
    if (setting.execAgain) execAgain(engine, program.lines, platform, seen);
    platform.stopToggling();
    platform.atFirstBox = nullptr;
    setExecutionObserver(engine, nullptr);
    readStores(engine, platform, seen);
    return seen;
}

std::optional<std::string> preparedDifference(const DifferentialProgram& program) {
    std::vector<RunSetting> settings{{true, true, std::nullopt, 1, false},
                                     {true, false, std::nullopt, 2, false},
                                     {true, true, std::nullopt, 1, true},
                                     {true, false, std::nullopt, 1, false, true},
                                     {true, true, std::nullopt, 1, false, false, true}};
    for (std::size_t i = 0; i < settings.size(); ++i) {
        RunSetting setting = settings[i];
        RunObservation prepared = observeRun(program, setting);
        setting.prepared = false;
        RunObservation textPath = observeRun(program, setting);
        if (auto d = firstDifference(prepared, textPath))
            return describeSetting(setting) + ": " + *d;
        if (i == 0) {
            for (std::uint64_t limit : stepLimitsFor(textPath.trace))
                settings.push_back(RunSetting{true, false, limit, 1, false});
        }
    }
    return std::nullopt;
}

std::string describeProgram(const DifferentialProgram& program) {
    std::ostringstream out;
    for (std::size_t i = 0; i < program.lines.size(); ++i)
        out << "  " << i + 1 << ": " << utf8(program.lines[i]) << "\n";
    out << "  buttons:";
    for (int b : program.buttonAnswers) out << " " << b;
    out << "; inputs:";
    for (const Text& t : program.inputAnswers) out << " \"" << utf8(t) << "\"";
    out << "; number format: decimal \"" << utf8(Text(1, program.format.decimalSeparator))
        << "\", thousands \""
        << (program.format.thousandsSeparator ? utf8(Text(1, program.format.thousandsSeparator))
                                              : std::string())
        << "\", leading zero " << (program.format.leadingZero ? "yes" : "no") << "\n";
    return out.str();
}

}  // namespace tandrel::testing
