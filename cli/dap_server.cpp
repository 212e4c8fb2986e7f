// The debug adapter of `tandrel dap`: the debug adapter protocol on standard input and
// output. One script runs on the engine, watched line by line through the execution
// observer; while it is stopped the adapter answers the client from inside the observer, so
// the engine is only ever used by the thread that runs it.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "framed_messages.h"
#include "limit_options.h"
#include "platform/headless_platform.h"
#include "posix_file.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

/// The one thread the protocol shows: the script.
constexpr int kThreadId = 1;
/// The variables references of the scopes of a stop.
constexpr int kVariablesScope = 1;
// Both references are above 0, because a variablesReference of 0 tells the client that there is
// nothing to expand; variables() picks its list by these numbers.
constexpr int kPropertiesScope = 2;

/// The parameters of a request do not fit it.
struct BadArguments : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws rather than giving a default: handle() catches BadArguments and turns its text into a
// failed response, so a handler can use the result without a check of its own.
std::string stringArgument(const json::Value& arguments, const char* key) {
    const json::Value* value = arguments.member(key);
    if (!value || !value->string()) throw BadArguments(std::string(key) + " must be a string");
    return *value->string();
}

// A flag that is missing or not a boolean reads as false.
bool flagArgument(const json::Value& arguments, const char* key) {
    const json::Value* value = arguments.member(key);
    return value && value->boolean() && *value->boolean();
}

// Paths sent by the client and file names from the precompiler are compared in this form, so that
// a relative name or a link matches the full path. weakly_canonical also takes a path whose last
// parts do not exist; on an error the text stays as it was given.
std::string canonical(const std::string& path) {
    std::error_code error;
    std::filesystem::path found = std::filesystem::weakly_canonical(path, error);
    return error ? path : found.string();
}

/// How a compiled line stands in the nesting of blocks: how deep, and the opening lines of
/// the blocks around it, innermost last.
struct Nesting {
    // The size of `openers`, as a signed number to compare with stepDepth_.
    int depth = 0;
    // Indexes of compiled lines, from which stackTrace() builds the outer frames.
    std::vector<std::size_t> openers;
};

/// The nesting of every compiled line, read from the block numbers the precompiler wrote: an
/// if or while line opens a block, endif and loop close one; else stands at its if's depth.
std::vector<Nesting> nestingOf(const LineList& lines) {
    // For the lines while, if, a, else, b, endif, loop the depths come out as 0, 1, 2, 1, 2, 1, 0.
    // `open` holds the blocks around the current line; an opening line is pushed after its own
    // entry is filled in, so that it does not count as inside itself.
    std::vector<Nesting> nesting(lines.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Text& line = lines[i];
        bool closes = line.starts_with(u"endif\u2039") || line.starts_with(u"loop\u2039");
        bool atOpener = closes || line.starts_with(u"else\u2039");
        // A closing line with no block open must not pop, since pop_back on an empty vector is
        // undefined.
        if (closes && !open.empty()) open.pop_back();
        nesting[i].openers = open;
        // The block of an else stays in `open`, as the lines after it are still inside; its own
        // copy alone loses the innermost opener.
        if (atOpener && !closes && !open.empty()) nesting[i].openers.pop_back();
        nesting[i].depth = static_cast<int>(nesting[i].openers.size());
        if (line.starts_with(u"if\u2039") || line.starts_with(u"while\u2039")) open.push_back(i);
    }
    return nesting;
}

/// The truth of a condition's value as blocks take it: a number is true when it is not 0, a
/// text when it reads as true or as a number other than 0.
bool isTrue(const Value& value) {
    if (value.isNumber()) return value.numberValue() != 0;
    std::string text = trimmedBlanks(toUtf8(value.textForm()));
    if (text == "true") return true;
    try {
        // stod stops at the first character it cannot use, so `used` has to reach the end of the
        // text: "2" is true, "0" and "2x" are false. An empty text makes stod throw, which the
        // catch turns into false.
        std::size_t used = 0;
        double number = std::stod(text, &used);
        return used == text.size() && number != 0;
    } catch (const std::exception&) {
        return false;
    }
}

/// The backend of a debugged script: the chosen backend's, with every box also shown in the
/// debug console as an output event ("box [TITLE] TEXT", "input [TITLE] PROMPT").
class ConsolePlatform : public Platform {
public:
    using Output = std::function<void(const std::string&)>;

    ConsolePlatform(std::unique_ptr<Platform> shown, Output output)
        : shown_(std::move(shown)), output_(std::move(output)) {}

    int messageBox(const Text& text, const Text& title, int style) override {
        // The line goes out before the box is shown, so that the client can read it while the box
        // waits for its answer.
        output_("box [" + toUtf8(title) + "] " + toUtf8(text) + "\n");
        return shown_->messageBox(text, title, style);
    }
    void errorBox(const Text& text, const Text& title, int style) override {
        output_("error box [" + toUtf8(title) + "] " + toUtf8(text) + "\n");
        shown_->errorBox(text, title, style);
    }
    Text inputBox(const Text& prompt, const Text& title) override {
        // The box comes first here, unlike in messageBox and errorBox, because the console line
        // includes the typed text.
        Text typed = shown_->inputBox(prompt, title);
        output_("input [" + toUtf8(title) + "] " + toUtf8(prompt) + " \u2190 " + toUtf8(typed) +
                "\n");
        return typed;
    }
    std::unique_ptr<ScriptWindow> createWindow(int number) override {
        return shown_->createWindow(number);
    }
    void waitForWindows() override { shown_->waitForWindows(); }
    Text setting(const Text& application, const Text& section, const Text& key,
                 const Text& fallback) override {
        return shown_->setting(application, section, key, fallback);
    }
    Text currentDate() override { return shown_->currentDate(); }
    Text currentTime() override { return shown_->currentTime(); }
    NumberFormat numberFormat() override { return shown_->numberFormat(); }
    std::filesystem::path applicationDir() override { return shown_->applicationDir(); }
    std::filesystem::path executablePath() override { return shown_->executablePath(); }
    std::filesystem::path userDataDir() override { return shown_->userDataDir(); }

private:
    std::unique_ptr<Platform> shown_;
    Output output_;
};

/// A breakpoint as set: the source line asked for, the line it stands on, its condition.
struct Breakpoint {
    // Sent to the client among the hitBreakpointIds when this breakpoint stops the script.
    int id = 0;
    std::string file;
    // The line after placement, which may lie below the one the client asked for; shouldStop()
    // compares it with the line about to run.
    int line = 0;
    // When empty, the breakpoint stops the script whenever its line is reached.
    std::string condition;
};

/// How the run goes on after a stop.
enum class Resume { run, stepIn, stepOver, stepOut };

// serve() handles messages until a launch has succeeded and the configuration is done, then calls
// run() on the same thread. From there the engine calls lineStarts(), which answers waiting
// requests and may hold the script in stopAt(), where handle() goes on serving the client until a
// resume request clears stopped_. arrived() is the exception, being called on the reader thread:
// it touches just the two atomic flags and engine_.interrupt(), because the other members have no
// lock.
class DebugAdapter : public ExecutionObserver {
public:
    DebugAdapter(FramedMessageQueue& input, std::unique_ptr<Platform> platform,
                 bool databaseEnabled)
        : input_(input),
          platform_(std::move(platform),
                    [this](const std::string& text) { output("stdout", text); }),
          engine_(platform_) {
        prepareToolEngine(engine_, kEditorSourceReading, databaseEnabled);
    }

    /// Serves the client until it disconnects or its input ends; the exit status.
    int serve() {
        while (!disconnected_) {
            FramedMessage message;
            if (input_.next(message) == FramedMessageQueue::Wait::ended) break;
            handle(message);
            // launch and configurationDone may be handled in either order, so both flags are
            // tested after each message. ran_ keeps the adapter to a single run.
            if (configured_ && launched_ && !ran_) run();
        }
        // The script's own status goes to the client in the "exited" event; the adapter's status
        // is 0 even when the script failed.
        return kExitOk;
    }

    /// Called on the reader thread as each message arrives: a pause takes effect at the next
    /// line even while the script runs, and a disconnection or termination interrupts it.
    void arrived(const FramedMessage& message) {
        // Nothing is reported or answered on this thread; handle() does that when the serving
        // thread takes the message from the queue.
        if (!message.value) return;
        const json::Value* command = message.value->member("command");
        if (!command || !command->string()) return;
        if (*command->string() == "pause") pauseRequested_ = true;
        if (*command->string() == "disconnect" || *command->string() == "terminate") {
            // Set before the interrupt, so that a line starting in between no longer stops in
            // shouldStop().
            terminating_ = true;
            engine_.interrupt();
        }
    }

    void lineStarts(std::size_t index, const Text& line) override {
        (void)line;
        current_ = index;
        // Requests are answered before the test for a stop, so a breakpoint set or removed while
        // the script runs already counts for this line.
        pollRequests();
        std::string reason;
        std::vector<int> hit;
        if (!shouldStop(index, reason, hit)) return;
        stopAt(index, reason, hit);
    }

    // Collects what the "Properties" scope shows; a later text for the same target replaces the
    // earlier one. Targets without a dot are passed over, as variables() reads the variables from
    // the engine itself.
    void stored(const Text& target, const Text& text) override {
        if (target.starts_with(u"Form.") || target.find(u'.') != Text::npos)
            properties_[toUtf8(target)] = toUtf8(text);
    }

private:
    // Messages.

    void send(json::Object message) {
        // Events and responses share one series of numbers, starting at 1. A plain int is enough
        // for the counter because arrived() on the reader thread sends nothing.
        message.insert(message.begin(), {"seq", ++seq_});
        sendFramed(json::write(json::Value(std::move(message))));
    }

    void event(const std::string& name, json::Value body = json::Object{}) {
        send(json::Object{{"type", "event"}, {"event", name}, {"body", std::move(body)}});
    }

    void respond(const json::Value& request, bool success, json::Value body = json::Object{},
                 const std::string& problem = {}) {
        // Even a message that is no proper request gets a well-formed response: a missing or
        // non-numeric seq is answered as 0 and a missing command as the empty text.
        const json::Value* seq = request.member("seq");
        const json::Value* command = request.member("command");
        json::Object response{
            {"type", "response"},
            {"request_seq", seq && seq->number() ? *seq : json::Value(0)},
            {"success", success},
            {"command", command && command->string() ? *command : json::Value("")},
            {"body", std::move(body)}};
        if (!success) response.emplace_back("message", problem);
        send(std::move(response));
    }

    void output(const std::string& category, const std::string& text) {
        event("output", json::Object{{"category", category}, {"output", text}});
    }

    void handle(const FramedMessage& message) {
        // An unreadable message has no seq to answer to, so the problem goes to the debug console
        // and the session goes on.
        if (!message.value) {
            output("stderr", "tandrel dap: " + message.problem + "\n");
            return;
        }
        const json::Value& request = *message.value;
        const json::Value* type = request.member("type");
        const json::Value* command = request.member("command");
        if (!request.object() || !type || !type->string() || *type->string() != "request" ||
            !command || !command->string()) {
            respond(request, false, json::Object{}, "not a request");
            return;
        }
        const json::Value* arguments = request.member("arguments");
        // Used when the request has no arguments, so that the handlers can look up members without
        // testing for null.
        json::Value noArguments = json::Object{};
        try {
            answer(request, *command->string(), arguments ? *arguments : noArguments);
        } catch (const BadArguments& e) {
            respond(request, false, json::Object{}, e.what());
        } catch (const std::exception& e) {
            // During a run handle() is called from inside the observer, so an exception let
            // through here would unwind into the engine's run of the script. A failing evaluate
            // therefore ends as a failed response, and the script stays stopped.
            respond(request, false, json::Object{}, e.what());
        }
    }

    void answer(const json::Value& request, const std::string& command,
                const json::Value& arguments) {
        if (command == "initialize") return initialize(request);
        if (command == "launch") return launch(request, arguments);
        if (command == "setBreakpoints") return setBreakpoints(request, arguments);
        if (command == "setExceptionBreakpoints")
            return respond(request, true, json::Object{{"breakpoints", json::Array{}}});
        if (command == "configurationDone") {
            configured_ = true;
            return respond(request, true);
        }
        if (command == "threads")
            return respond(request, true,
                           json::Object{{"threads", json::Array{json::Object{
                                                        {"id", kThreadId}, {"name", "script"}}}}});
        if (command == "disconnect" || command == "terminate") {
            // arrived() has already set terminating_ and interrupted the engine; clearing stopped_
            // lets stopAt() return to it. After terminate, disconnected_ stays false, so serve()
            // goes on answering until the client disconnects or the input ends.
            disconnected_ = command == "disconnect";
            resume_.reset();
            stopped_ = false;
            return respond(request, true);
        }
        // arrived() noted the pause when the message came in, and shouldStop() acts on it at a
        // line start, so the response is all that is left to do.
        if (command == "pause") return respond(request, true);
        if (command == "continue" || command == "next" || command == "stepIn" ||
            command == "stepOut")
            return resume(request, command);
        if (command == "stackTrace") return stackTrace(request);
        if (command == "scopes") return scopes(request);
        if (command == "variables") return variables(request, arguments);
        if (command == "evaluate") return evaluate(request, arguments);
        respond(request, false, json::Object{}, "unknown command " + command);
    }

    void initialize(const json::Value& request) {
        respond(request, true,
                json::Object{{"supportsConfigurationDoneRequest", true},
                             {"supportsConditionalBreakpoints", true},
                             {"supportsTerminateRequest", true},
                             {"supportsEvaluateForHovers", false}});
    }

    // Launching and running.

    void launch(const json::Value& request, const json::Value& arguments) {
        // The engine is busy with the run from then on; a second launch would precompile on it.
        if (launched_) return respond(request, false, json::Object{}, "already launched");
        program_ = stringArgument(arguments, "program");
        stopOnEntry_ = flagArgument(arguments, "stopOnEntry");
        std::vector<std::string> limitArgs;
        for (const char* key : {"maxSteps", "timeout"})
            if (const json::Value* value = arguments.member(key); value && value->number()) {
                // The limits go through the parser of the command-line options, so that the same
                // ranges hold: a maxSteps of 500 becomes `--max-steps 500`. A value that is not a
                // number is passed over, and anything the parser leaves in limitArgs fails the
                // launch.
                limitArgs.push_back(std::string("--") + (key[0] == 'm' ? "max-steps" : "timeout"));
                limitArgs.push_back(value->number()->text);
            }
        RunLimits limits;
        if (!takeLimitOptions(limitArgs, limits) || !limitArgs.empty())
            return respond(request, false, json::Object{}, "maxSteps or timeout out of range");
        engine_.setLimits(limits);
        if (!precompile()) {
            respond(request, false, json::Object{}, refusal_);
            output("stderr", refusal_ + "\n");
            return;
        }
        // Set after the precompilation has succeeded, so the client may send another launch after
        // a refusal.
        launched_ = true;
        respond(request, true);
        // This event asks the client for its breakpoints. It has to wait for the precompilation,
        // because setBreakpoints() places them with origins_, which is empty until then.
        event("initialized");
    }

    /// Precompiles the program for its line map; false with the refusal's report when the
    /// precompiler refuses it.
    bool precompile() {
        if (runsCompiled()) return loadCompiled();
        // This compiled copy serves to learn the script's lines; run() later hands the engine the
        // source file itself.
        TemporaryFile compiled(".wj");
        bool written = false;
        try {
            written = engine_.PreCompiler(fromUtf8(program_), fromUtf8(compiled.name()));
        } catch (const std::exception& e) {
            refusal_ = program_ + ": " + e.what();
            return false;
        }
        if (!written) {
            std::optional<PrecompilerRefusal> refusal = lastPrecompilerRefusal(engine_);
            refusal_ = program_ + ": refused";
            if (refusal) {
                // Builds the report as in "a.wccj:12: MESSAGE". A refusal that names no file is
                // put down to the program, and one without a line number leaves the number out.
                refusal_ = refusal->file.empty() ? program_ : toUtf8(refusal->file);
                if (refusal->line > 0) refusal_ += ":" + std::to_string(refusal->line);
                refusal_ += ": " + toUtf8(refusal->message);
            }
            return false;
        }
        origins_ = lastPrecompilation(engine_).compiledLines;
        LineList lines;
        engine_.SplitFile(fromUtf8(compiled.name()), lines);
        nesting_ = nestingOf(lines);
        // shouldStop() checks an index against origins_ alone, so nesting_ must be just as long.
        // Entries added here have depth 0 and no openers.
        nesting_.resize(origins_.size());
        return true;
    }

    /// Whether the program is a compiled script, run as it is.
    bool runsCompiled() const { return program_.ends_with(".wj"); }

    /// Reads a compiled script's lines; each is its own source line, numbered from 1.
    bool loadCompiled() {
        LineList lines;
        try {
            engine_.SplitFile(fromUtf8(program_), lines);
        } catch (const std::exception& e) {
            refusal_ = program_ + ": " + e.what();
            return false;
        }
        // Refuses a missing file or a folder even when SplitFile raised no exception for it.
        if (!std::filesystem::is_regular_file(program_)) {
            refusal_ = program_ + ": no such compiled script";
            return false;
        }
        origins_.clear();
        for (std::size_t i = 0; i < lines.size(); ++i)
            origins_.push_back({fromUtf8(program_), static_cast<int>(i) + 1, lines[i]});
        nesting_ = nestingOf(lines);
        return true;
    }

    void run() {
        ran_ = true;
        int status = kExitOk;
        // The observer is attached for the run alone and taken off again after a failure too, as
        // the catch below does not leave the function.
        setExecutionObserver(engine_, this);
        try {
            if (runsCompiled())
                engine_.RunC(fromUtf8(program_));
            else
                engine_.Run(fromUtf8(program_));
            // Run and RunC can return normally although the script was refused or showed error
            // boxes, so both are asked for here. A refusal takes precedence over error boxes.
            if (lastPrecompilerRefusal(engine_))
                status = kExitRefused;
            else if (errorBoxesShown(engine_) > 0)
                status = kExitErrorBoxes;
        } catch (const std::exception& failure) {
            output("stderr", failureReport(engine_, failure, nullptr) + "\n");
            status = kExitFailure;
        }
        setExecutionObserver(engine_, nullptr);
        event("exited", json::Object{{"exitCode", status}});
        event("terminated");
    }

    // Stopping.

    /// Answers what has come in while the script runs.
    void pollRequests() {
        FramedMessage message;
        // The deadline is the present moment, so the script does not wait for messages that have
        // not come yet. Once terminating_ is set the remaining messages stay in the queue, and
        // serve() answers them after the run.
        while (!terminating_ && input_.next(message, std::chrono::steady_clock::now()) ==
                                    FramedMessageQueue::Wait::message)
            handle(message);
    }

    bool shouldStop(std::size_t index, std::string& reason, std::vector<int>& hit) {
        // Past this test the index is valid for origins_ and nesting_, which the tests below,
        // stopAt() and the stack trace rely on when they index without a check.
        if (terminating_ || index >= origins_.size()) return false;
        // exchange reads and clears the flag in one step, so one request gives one stop, and a
        // pause set by the reader thread at the same moment is not lost.
        if (pauseRequested_.exchange(false)) {
            reason = "pause";
            return true;
        }
        if (stopOnEntry_) {
            // Cleared at once, so that just the first line to get here counts as the entry.
            stopOnEntry_ = false;
            reason = "entry";
            return true;
        }
        // A step that ends on a line with a breakpoint is reported as a step, and the breakpoint's
        // condition is not evaluated.
        if (resume_ && stepEnds(index)) {
            reason = "step";
            return true;
        }
        // The tests run from cheap to costly: the line number first, then canonical(), which asks
        // the file system, and last the condition, which is precompiled and evaluated. The loop
        // goes on after a match, so that the client learns of each breakpoint hit on the line.
        if (firstOfItsLine(index))
            for (const Breakpoint& breakpoint : breakpoints_)
                if (breakpoint.line == origins_[index].line &&
                    breakpoint.file == canonical(toUtf8(origins_[index].file)) &&
                    conditionHolds(breakpoint))
                    hit.push_back(breakpoint.id);
        if (hit.empty()) return false;
        reason = "breakpoint";
        return true;
    }

    /// Whether line `index` is the first compiled line of its source line, so that a source
    /// line is stopped at once however many lines it compiles to.
    bool firstOfItsLine(std::size_t index) const {
        // Compares with the compiled line before it in the script, not with the line that ran
        // last, so a loop that comes back to a source line can stop there again.
        return index == 0 || origins_[index - 1].line != origins_[index].line ||
               origins_[index - 1].file != origins_[index].file;
    }

    bool stepEnds(std::size_t index) const {
        // Another source line, or the same one again after a jump back (a loop's next pass).
        bool moved = origins_[index].line != origins_[stoppedAt_].line ||
                     origins_[index].file != origins_[stoppedAt_].file || index <= stoppedAt_;
        if (!moved) return false;
        // Stopped on an if at depth 0 that has no else, stepOver passes the body at depth 1 and
        // ends at the endif, back at depth 0. Stopped inside that body, stepOut ends at the same
        // endif. At depth 0 no line is shallower, so stepOut runs on until a pause, a breakpoint
        // or the end of the script.
        int depth = nesting_[index].depth;
        switch (*resume_) {
            case Resume::stepIn: return true;
            case Resume::stepOver: return depth <= stepDepth_;
            case Resume::stepOut: return depth < stepDepth_;
            case Resume::run: return false;
        }
        return false;
    }

    bool conditionHolds(const Breakpoint& breakpoint) {
        if (breakpoint.condition.empty()) return true;
        try {
            // The text is compiled anew at each check and evaluated on the engine that runs the
            // script, so it sees the variables as they are at this line.
            return isTrue(engine_.Eval2(compiledExpression(breakpoint.condition)));
        } catch (const std::exception& e) {
            output("stderr",
                   "breakpoint condition '" + breakpoint.condition + "': " + e.what() + "\n");
            // A condition that cannot be compiled or evaluated counts as met, so the script stops
            // where the message in the console can be acted on.
            return true;
        }
    }

    /// Stops at line `index` and answers the client until it lets the run go on.
    void stopAt(std::size_t index, const std::string& reason, const std::vector<int>& hit) {
        stoppedAt_ = index;
        stopped_ = true;
        // Drops a step that a breakpoint or a pause cut short; otherwise it could still end at
        // some later line after a continue.
        resume_.reset();
        json::Array ids;
        // Stays empty for a pause, an entry or a step, as shouldStop() fills `hit` for breakpoints
        // alone.
        for (int id : hit) ids.emplace_back(id);
        event("stopped", json::Object{{"reason", reason},
                                      {"threadId", kThreadId},
                                      {"allThreadsStopped", true},
                                      {"hitBreakpointIds", std::move(ids)}});
        while (stopped_ && !terminating_) {
            FramedMessage message;
            // Without a client nobody could let the script go on, so the end of the input
            // interrupts it.
            if (input_.next(message) == FramedMessageQueue::Wait::ended) {
                terminating_ = true;
                engine_.interrupt();
                break;
            }
            handle(message);
        }
    }

    void resume(const json::Value& request, const std::string& command) {
        if (!stopped_) return respond(request, false, json::Object{}, "not stopped");
        resume_ = command == "continue" ? Resume::run
                  : command == "next"   ? Resume::stepOver
                  : command == "stepIn" ? Resume::stepIn
                                        : Resume::stepOut;
        // A continue is kept as an empty resume_, which makes shouldStop() skip the test for the
        // end of a step.
        if (*resume_ == Resume::run) resume_.reset();
        // The depth of the line stopped at, not of the next one, is the measure for stepOver and
        // stepOut.
        stepDepth_ = nesting_[stoppedAt_].depth;
        // Ends the loop in stopAt(), which hands control back to the engine once this request is
        // answered.
        stopped_ = false;
        respond(request, true, json::Object{{"allThreadsContinued", true}});
    }

    // What a stop shows.

    json::Value sourceOf(const SourceLine& origin) const {
        std::string path = toUtf8(origin.file);
        return json::Object{{"name", std::filesystem::path(path).filename().string()},
                            {"path", canonical(path)}};
    }

    json::Value frame(int id, std::size_t index, const std::string& name) const {
        const SourceLine& origin = origins_[index];
        return json::Object{{"id", id},
                            {"name", name},
                            {"source", sourceOf(origin)},
                            {"line", origin.line},
                            {"column", 1}};
    }

    void stackTrace(const json::Value& request) {
        if (!stopped_) return respond(request, false, json::Object{}, "not stopped");
        json::Array frames;
        // Frame 0 is the line stopped at, and the opening lines of the blocks around it follow
        // from the innermost outwards. A line in a while inside an if gives three frames: the
        // line, the while and the if.
        frames.push_back(frame(0, stoppedAt_, trimmedBlanks(toUtf8(origins_[stoppedAt_].text))));
        const std::vector<std::size_t>& openers = nesting_[stoppedAt_].openers;
        for (std::size_t k = openers.size(); k-- > 0;)
            frames.push_back(frame(static_cast<int>(frames.size()), openers[k],
                                   trimmedBlanks(toUtf8(origins_[openers[k]].text))));
        // Counted before `frames` is moved into the response, since a moved-from array need not
        // keep its size.
        int total = static_cast<int>(frames.size());
        respond(request, true,
                json::Object{{"stackFrames", std::move(frames)}, {"totalFrames", total}});
    }

    void scopes(const json::Value& request) {
        respond(request, true,
                json::Object{
                    {"scopes", json::Array{json::Object{{"name", "Variables"},
                                                        {"variablesReference", kVariablesScope},
                                                        {"expensive", false}},
                                           json::Object{{"name", "Properties"},
                                                        {"variablesReference", kPropertiesScope},
                                                        {"expensive", false}}}}});
    }

    static std::string typeOfName(const std::string& name) {
        // back() on an empty string is undefined, so an empty name is read as a space and comes
        // out as untyped. A name such as "total%" gives "number".
        switch (name.empty() ? ' ' : name.back()) {
            case '$': return "text";
            case '%': return "number";
            case '@': return "boolean";
            default: return "untyped";
        }
    }

    void variables(const json::Value& request, const json::Value& arguments) {
        const json::Value* reference = arguments.member("variablesReference");
        std::optional<double> which =
            reference && reference->number() ? reference->number()->value() : std::nullopt;
        // Stays empty for a missing or unknown reference, which is answered as a success with no
        // variables.
        json::Array found;
        if (which == kVariablesScope) {
            for (const NamedValue& variable : storedVariables(engine_)) {
                std::string name = toUtf8(variable.name);
                found.emplace_back(json::Object{{"name", name},
                                                {"value", toUtf8(variable.value.textForm())},
                                                {"type", typeOfName(name)},
                                                {"variablesReference", 0}});
            }
        } else if (which == kPropertiesScope) {
            for (const auto& [name, value] : properties_)
                found.emplace_back(
                    json::Object{{"name", name}, {"value", value}, {"variablesReference", 0}});
        }
        respond(request, true, json::Object{{"variables", std::move(found)}});
    }

    /// The compiled form of one source line of the debug console: the program's declaration,
    /// constant and alias lines come first, so that its names mean what they mean in it, and
    /// the compiled lines of the console's own line are kept.
    LineList compiledLines(const std::string& sourceLine) {
        std::string source;
        // origins_ has an entry for each compiled line, so a source line that compiled to several
        // turns up several times; the search in `source` keeps it from being declared twice.
        for (const SourceLine& origin : origins_) {
            std::string text = trimmedBlanks(toUtf8(origin.text));
            if (text.starts_with("declare ") || text.starts_with("constant ") ||
                text.find(" >> ") != std::string::npos)
                if (source.find(text + "\r\n") == std::string::npos) source += text + "\r\n";
        }
        // The console's line has to come last, because its compiled lines are recognised below by
        // the last line number.
        source += sourceLine + "\r\n";
        TemporaryFile script(".wccj");
        TemporaryFile compiled(".wj");
        replaceFile(script.name(), source, FileKind::script, kOwnerOnly);
        // A separate engine does the precompiling, so that the refusal and line map of engine_
        // stay those of the script; run() asks engine_ for its last refusal when the script ends.
        MainT scratch(platform_);
        prepareToolEngine(scratch);
        if (!scratch.PreCompiler(fromUtf8(script.name()), fromUtf8(compiled.name()))) {
            std::optional<PrecompilerRefusal> refusal = lastPrecompilerRefusal(scratch);
            throw BadArguments(refusal ? toUtf8(refusal->message) : "refused");
        }
        LineList lines;
        scratch.SplitFile(fromUtf8(compiled.name()), lines);
        const std::vector<SourceLine>& origins = lastPrecompilation(scratch).compiledLines;
        int last = origins.empty() ? 0 : origins.back().line;
        LineList own;
        for (std::size_t i = 0; i < lines.size() && i < origins.size(); ++i)
            if (origins[i].line == last && !trimmedBlanks(toUtf8(lines[i])).empty())
                own.push_back(lines[i]);
        return own;
    }

    Text compiledExpression(const std::string& expression) {
        LineList lines = compiledLines(expression);
        // The callers hand a single line to Eval2 or EvalFunc, so a text that compiles to nothing
        // or to several lines is refused.
        if (lines.size() != 1) throw BadArguments("not one expression");
        return lines.front();
    }

    /// Evaluates an expression, or carries out an assignment or a library call, of the debug
    /// console at the stop.
    void evaluate(const json::Value& request, const json::Value& arguments) {
        std::string expression = stringArgument(arguments, "expression");
        if (!stopped_) return respond(request, false, json::Object{}, "not stopped");
        Text line = compiledExpression(expression);
        constexpr std::u16string_view kAssignment = u" << ";
        // The first " << " splits the compiled line. In `n% << 2 + 3` the target is `n%`, and `2 +
        // 3` is evaluated and stored under it. Without an assignment, the first character decides
        // between EvalFunc and Eval2.
        std::size_t assignment = line.find(kAssignment);
        Value result;
        if (assignment != Text::npos) {
            Text target = line.substr(0, assignment);
            result = engine_.Eval2(line.substr(assignment + kAssignment.size()));
            // The value is stored in its text form, the same form that the response shows as the
            // result.
            engine_.add_var(target, result.textForm());
        } else if (line.starts_with(u"\u0192")) {
            result = engine_.EvalFunc(line);
        } else {
            result = engine_.Eval2(line);
        }
        respond(request, true,
                json::Object{{"result", toUtf8(result.textForm())}, {"variablesReference", 0}});
    }

    // Breakpoints.

    void setBreakpoints(const json::Value& request, const json::Value& arguments) {
        const json::Value* source = arguments.member("source");
        if (!source) throw BadArguments("source is missing");
        std::string file = canonical(stringArgument(*source, "path"));
        // The request carries the full list for one file, so the file's earlier breakpoints go
        // first, and an empty or missing list clears them. Those of other files stay.
        std::erase_if(breakpoints_, [&](const Breakpoint& b) { return b.file == file; });
        json::Array answered;
        const json::Value* asked = arguments.member("breakpoints");
        for (const json::Value& wanted :
             asked && asked->array() ? *asked->array() : json::Array{}) {
            const json::Value* line = wanted.member("line");
            std::optional<double> number =
                line && line->number() ? line->number()->value() : std::nullopt;
            if (!number) throw BadArguments("a breakpoint's line must be a number");
            int placed = executableLineFrom(file, static_cast<int>(*number));
            // A breakpoint that could not be placed uses up a number as well, so an id is not
            // given out twice by this adapter.
            json::Object answer{{"id", ++lastBreakpoint_}, {"verified", placed > 0}};
            if (placed > 0) {
                const json::Value* condition = wanted.member("condition");
                breakpoints_.push_back(
                    {lastBreakpoint_, file, placed,
                     condition && condition->string() ? *condition->string() : std::string()});
                answer.emplace_back("line", placed);
            } else {
                answer.emplace_back("message", "no line of the script runs here or below");
            }
            answered.emplace_back(std::move(answer));
        }
        respond(request, true, json::Object{{"breakpoints", std::move(answered)}});
    }

    /// The first source line of `file` from `line` on that compiled to a line of the script;
    /// 0 when there is none.
    int executableLineFrom(const std::string& file, int line) const {
        int best = 0;
        for (const SourceLine& origin : origins_)
            if (origin.line >= line && (best == 0 || origin.line < best) &&
                canonical(toUtf8(origin.file)) == file)
                best = origin.line;
        return best;
    }

    FramedMessageQueue& input_;
    // Declared before engine_, which is built on it and must be destroyed first; members are built
    // in the order of their declaration and destroyed in reverse.
    ConsolePlatform platform_;
    MainT engine_;
    int seq_ = 0;
    std::string program_;
    std::string refusal_;
    bool stopOnEntry_ = false;
    bool launched_ = false;
    bool configured_ = false;
    bool ran_ = false;
    bool disconnected_ = false;
    std::atomic<bool> terminating_{false};
    std::atomic<bool> pauseRequested_{false};
    // One entry per compiled line, found by the index that lineStarts() receives; nesting_ uses
    // the same indexes.
    std::vector<SourceLine> origins_;
    std::vector<Nesting> nesting_;
    std::vector<Breakpoint> breakpoints_;
    int lastBreakpoint_ = 0;
    std::size_t current_ = 0;
    std::size_t stoppedAt_ = 0;
    bool stopped_ = false;
    std::optional<Resume> resume_;
    int stepDepth_ = 0;
    std::map<std::string, std::string> properties_;
};

}  // namespace

int dapCommand(const Invocation& inv) {
    std::vector<std::string> args = inv.args;
    std::size_t maxBytes = kMaxFramedMessageBytes;
    if (!takeMaxMessageBytesOption(args, maxBytes)) return kExitUsage;
    if (!args.empty()) {
        std::cerr << "usage: tandrel [--ui BACKEND] dap [--max-message-bytes BYTES]\n";
        return kExitUsage;
    }
    // Boxes go to the backend named with --ui; by default none waits for a person.
    std::unique_ptr<Platform> platform =
        inv.uiGiven ? chosenPlatform(inv)
                    : std::make_unique<HeadlessPlatform>(HeadlessPlatform::Log::fileElseNowhere);
    if (!platform) return kExitUsage;
    // Null until the adapter is built. A message that arrives earlier skips arrived() but still
    // waits in the queue for serve(). The pointer is atomic because the reader thread loads it
    // while this thread stores it.
    std::atomic<DebugAdapter*> adapter = nullptr;
    FramedMessageQueue input(STDIN_FILENO, maxBytes, [&adapter](const FramedMessage& message) {
        if (DebugAdapter* serving = adapter.load()) serving->arrived(message);
    });
    // Built after the queue it refers to, and therefore destroyed before it.
    DebugAdapter debugger(input, std::move(platform), inv.databaseEnabled);
    adapter = &debugger;
    int status = debugger.serve();
    // The callback holds a pointer to `debugger`, which is destroyed before `input` when this
    // function returns, so the arrivals have to stop first.
    input.stopArrivals();
    return status;
}

}  // namespace tandrel::cli
