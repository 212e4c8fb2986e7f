// The C interface: engine handles, UTF-8 texts and lists, statuses instead of exceptions.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "callback_platform.h"
#include "database/drivers.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/tandrel.h"

// The C header states the stack size as a macro and the engine as a constant; changing one without
// the other stops the build.
static_assert(TANDREL_SCRIPT_STACK_BYTES == tandrel::kScriptStackBytes);

namespace {

using tandrel::Text;

/// A call made wrongly (a null text or list, a call while the engine is busy).
struct Misuse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What one call hands out: texts with stable addresses and the arrays of lists.
struct Results {
    // A deque does not move its elements when it grows at the end. A short string may hold its
    // characters inside itself, so moving it would break pointers already taken from c_str().
    std::deque<std::string> texts;
    std::deque<std::vector<const char*>> lists;

    // The UTF-8 copy belongs to this object, and the pointer is good for as long as the object
    // keeps it.
    const char* keep(const Text& text) { return texts.emplace_back(tandrel::toUtf8(text)).c_str(); }
};

/// What the latest call of one thread on one engine left: its failure and what it handed out.
struct CallRecord {
    // Empty after a successful call, and set by a refused or failed one.
    std::string failure;
    Results results;
};

/// An engine runs one call at a time. `releasing` is a release asked for during a call, done
/// when that call returns.
enum class Activity : unsigned char { idle, busy, releasing };

// Why the last tandrel_create on this thread failed.
thread_local std::string createFailure;

}  // namespace

// What the opaque handle of the C header points to. Work on the engine goes through call(), which
// takes `activity`, runs the body and files the outcome in the calling thread's record;
// interrupting, reading a failure and destroying go around it.
struct tandrel_engine {
    tandrel_engine(const tandrel_platform& callbacks, std::optional<std::filesystem::path> dir)
        : platform(callbacks), engine(platform, std::move(dir)) {}

    /// The calling thread's record. Each thread keeps its own, so that one thread's results
    /// and failures never replace another's.
    CallRecord& record() const {
        // The lock covers only the lookup or insertion. The reference is used after it is dropped,
        // which works because a record is used by its own thread alone and is not erased before
        // the engine goes.
        std::lock_guard lock(recordsMutex);
        return records[std::this_thread::get_id()];
    }

    // Declared before `engine`, which is constructed with a reference to it: members are built in
    // this order and destroyed in reverse, so the platform outlives its user.
    tandrel::CallbackPlatform platform;
    tandrel::MainT engine;
    /// Taken by each call with one atomic exchange, so that of two overlapping calls (from two
    /// threads, or from a platform callback) exactly one runs.
    std::atomic<Activity> activity{Activity::idle};
    // Mutable, like the map, because tandrel_failure looks up a record through a const engine.
    mutable std::mutex recordsMutex;
    /// Node-based, so a record stays where it is while other threads add theirs.
    mutable std::unordered_map<std::thread::id, CallRecord> records;
};

namespace {

// Converts one input text. It reports null by throwing Misuse, so it belongs inside a body run by
// call(), where the exception becomes TANDREL_MISUSE with `name` in the description.
Text text(const char* utf8, const char* name) {
    if (!utf8) throw Misuse(std::string("the text ") + name + " is null");
    return tandrel::fromUtf8(utf8);
}

std::vector<Text> list(const tandrel_list* items, const char* name) {
    if (!items) throw Misuse(std::string("the list ") + name + " is null");
    // A null array is accepted when the count is 0, so a zeroed tandrel_list is a valid empty
    // list.
    if (!items->items && items->count > 0)
        throw Misuse(std::string("the list ") + name + " has no items array");
    std::vector<Text> out;
    out.reserve(items->count);
    // A null item is refused as well, under the name of the whole list. The items are copied, so
    // the engine works apart from the caller's array.
    for (std::size_t i = 0; i < items->count; ++i) out.push_back(text(items->items[i], name));
    return out;
}

void put(Results& results, const tandrel::Value& value, tandrel_value* out) {
    // A null result pointer means the caller does not want the value; the engine method has run
    // all the same.
    if (!out) return;
    switch (value.kind()) {
        case tandrel::Value::Kind::empty: out->kind = TANDREL_VALUE_EMPTY; break;
        case tandrel::Value::Kind::text: out->kind = TANDREL_VALUE_TEXT; break;
        case tandrel::Value::Kind::number: out->kind = TANDREL_VALUE_NUMBER; break;
    }
    // The number and the text are filled in whatever the kind, so a caller can read the text form
    // of a number without converting it.
    out->number = value.numberValue();
    out->text = results.keep(value.textForm());
}

void put(Results& results, const Text& value, const char** out) {
    // The pointer leads into the results of this call, so it lasts until the same thread's next
    // successful call on the engine, or until the engine is released.
    if (out) *out = results.keep(value);
}

// Hands out a list. `out` is not checked for null here: each caller has first read the same list
// through list(), which refuses null.
void put(Results& results, const std::vector<Text>& items, tandrel_list* out) {
    std::vector<const char*>& pointers = results.lists.emplace_back();
    for (const Text& item : items) pointers.push_back(results.keep(item));
    // Taken only after the last push_back, since growth can move the array. The caller's struct is
    // pointed at the new array; its old array is neither written nor freed and stays the caller's.
    out->items = pointers.data();
    out->count = pointers.size();
}

// For plain numbers and booleans, which are copied straight to the caller and need no storage in
// Results.
template <class T>
void put(T value, T* out) {
    if (out) *out = value;
}

// True goes out as -1, while booleans coming in are compared with 0, so any nonzero input counts
// as true.
tandrel_bool boolean(bool value) { return value ? -1 : 0; }

// Called only by the side that settled the exchange on `activity`: tandrel_destroy when it found
// the engine idle, or call() when it finds a release marked on its return.
void release(tandrel_engine* e) {
    try {
        delete e;
    } catch (...) {
        // A platform that fails while it is released leaves nothing to report to.
    }
}

/// Runs `body(engine, results)` as one call: inputs are read by `body` before anything is
/// handed out, and every exception becomes a status with its description.
template <class Body>
tandrel_status runBody(tandrel_engine* e, CallRecord& record, Body& body) {
    // The handlers run from the narrowest type to the widest. Misuse and bad_alloc both derive
    // from std::exception, so placing that handler first would swallow them and lose the separate
    // status.
    try {
        // Collected locally, so a body that throws drops them and the record keeps those of the
        // last successful call.
        Results results;
        body(e->engine, results);
        // The earlier results are freed only here, after the body has read its inputs, so a text
        // handed out by the previous call may be passed into this one. Moving the deques keeps
        // their elements in place, so pointers already given to the caller stay good.
        record.results = std::move(results);
        record.failure.clear();
        return TANDREL_OK;
    } catch (const Misuse& misuse) {
        record.failure = misuse.what();
        return TANDREL_MISUSE;
    } catch (const std::bad_alloc&) {
        record.failure = "out of memory";
    } catch (const std::exception& failure) {
        record.failure = failure.what();
    } catch (...) {
        record.failure = "unknown failure";
    }
    // Reached from the handlers that set a description without returning.
    return TANDREL_FAILURE;
}

/// One call on `e`, refused with TANDREL_MISUSE while another is under way. The results go to
/// the calling thread's record, replacing its last call's only on success. A release asked
/// for meanwhile is done as the call returns.
template <class Body>
tandrel_status call(tandrel_engine* e, Body body) {
    // Without an engine there is no record to hold a description, so the status is all the caller
    // gets.
    if (!e) return TANDREL_MISUSE;
    // Fetched before the exchange so that a refused call can be described too. A refusal writes
    // only `failure`, leaving the texts already handed out alone. If it came from a platform
    // callback on the same thread, the outer call overwrites or clears that description when it
    // ends.
    CallRecord& record = e->record();
    Activity expected = Activity::idle;
    if (!e->activity.compare_exchange_strong(expected, Activity::busy)) {
        // The failed exchange has stored the state it found in `expected`, which tells the two
        // refusals apart.
        record.failure = expected == Activity::busy
                             ? "the engine is busy: another call on it is under way (from "
                               "another thread, or this call is made from a platform callback)"
                             : "the engine is being released";
        return TANDREL_MISUSE;
    }
    tandrel_status status = runBody(e, record, body);
    expected = Activity::busy;
    // The strong exchange fails only if tandrel_destroy has changed busy to releasing, and then
    // this call does the deleting. Either way the engine may be gone afterwards, so `e` and
    // `record` must not be touched below; the status is already in a local.
    if (!e->activity.compare_exchange_strong(expected, Activity::idle)) release(e);
    return status;
}

/// A method of one text that gives a value.
tandrel_status valueOfText(tandrel_engine* e, const char* input, const char* name,
                           tandrel_value* result,
                           tandrel::Value (tandrel::MainT::*method)(const Text&)) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // The member pointer selects the engine method, so the wrappers built on this differ only
        // in that method and in the name shown for a null text.
        put(r, (engine.*method)(text(input, name)), result);
    });
}

}  // namespace

extern "C" {

void tandrel_reply_text(tandrel_reply* reply, const char* text) {
    // The text is copied into the reply, so the host may free its own buffer as soon as this
    // returns. Null counts as an empty answer.
    if (reply) reply->text = text ? text : "";
}

tandrel_status tandrel_create(const tandrel_platform* platform, const char* application_dir,
                              tandrel_engine** engine) {
    // There is nowhere to put a handle, and the creation failure kept for this thread is left
    // unchanged.
    if (!engine) return TANDREL_MISUSE;
    *engine = nullptr;
    // The handle was set to null first, so after a failure it can still be passed to
    // tandrel_destroy, which ignores null. A null `platform` becomes a struct without callbacks,
    // which leaves every platform call to the headless backend.
    try {
        std::optional<std::filesystem::path> dir;
        // Null leaves the option unset, whereas an empty string sets it to an empty path.
        if (application_dir) dir = std::filesystem::path(application_dir);
        *engine = new tandrel_engine(platform ? *platform : tandrel_platform{}, std::move(dir));
        createFailure.clear();
        return TANDREL_OK;
    } catch (const std::exception& failure) {
        createFailure = failure.what();
    } catch (...) {
        createFailure = "unknown failure";
    }
    return TANDREL_FAILURE;
}

void tandrel_destroy(tandrel_engine* engine) {
    if (!engine) return;
    // The run under way, if any, is asked to end first: once the release is marked, the call
    // may return and release the engine at any moment.
    engine->engine.interrupt();
    Activity seen = engine->activity.load();
    // If a release is already marked, a second destroy during the same call does nothing more, and
    // the engine is deleted once.
    while (seen != Activity::releasing) {
        // A failed exchange reloads `seen`, so the loop decides again on the current state; the
        // weak form may also fail without cause. On success `seen` still holds the state before
        // the mark, which decides below who releases.
        if (!engine->activity.compare_exchange_weak(seen, Activity::releasing)) continue;
        // Idle: released now. Busy: the call under way releases it when it returns.
        if (seen == Activity::idle) release(engine);
        return;
    }
}

const char* tandrel_failure(const tandrel_engine* engine) {
    // The text changes with this thread's next call on the engine, so copy it to keep it. A thread
    // that has made no call gets an empty text, and a null engine gives the thread's creation
    // failure.
    return engine ? engine->record().failure.c_str() : createFailure.c_str();
}

tandrel_status tandrel_add_var(tandrel_engine* e, const char* nome, const char* valor) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        // Both texts are converted before add_var is entered, so a null one leaves the variables
        // untouched.
        engine.add_var(text(nome, "nome"), text(valor, "valor"));
    });
}

tandrel_status tandrel_get_var(tandrel_engine* e, const char* nome, tandrel_value* result) {
    return valueOfText(e, nome, "nome", result, &tandrel::MainT::get_var);
}

tandrel_status tandrel_set_prp(tandrel_engine* e, const char* nome, const char* valor) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        engine.set_prp(text(nome, "nome"), text(valor, "valor"));
    });
}

tandrel_status tandrel_get_prp(tandrel_engine* e, const char* nome, tandrel_value* result) {
    return valueOfText(e, nome, "nome", result, &tandrel::MainT::get_prp);
}

tandrel_status tandrel_Run(tandrel_engine* e, const char* file) {
    // Platform callbacks made during the run happen inside this call, so another call on the
    // engine from within them is refused as busy. Interrupting, reading the failure and destroying
    // remain possible.
    return call(e, [&](tandrel::MainT& engine, Results&) { engine.Run(text(file, "file")); });
}

tandrel_status tandrel_RunC(tandrel_engine* e, const char* file) {
    return call(e, [&](tandrel::MainT& engine, Results&) { engine.RunC(text(file, "file")); });
}

tandrel_status tandrel_Exec(tandrel_engine* e, tandrel_list* collinha, tandrel_bool inIDE) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // The engine works on a copy. The caller's list is replaced after Exec returns, so a run
        // that throws leaves it as it was.
        tandrel::LineList lines = list(collinha, "collinha");
        engine.Exec(lines, inIDE != 0);
        put(r, lines, collinha);
    });
}

tandrel_status tandrel_Eval2(tandrel_engine* e, const char* expr, tandrel_value* result) {
    return valueOfText(e, expr, "expr", result, &tandrel::MainT::Eval2);
}

tandrel_status tandrel_FormatEval(tandrel_engine* e, const char* expr, const char** result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // FormatEval gives a plain text instead of a Value, so it cannot go through valueOfText.
        put(r, engine.FormatEval(text(expr, "expr")), result);
    });
}

tandrel_status tandrel_EvalFunc(tandrel_engine* e, const char* linha, tandrel_value* result) {
    return valueOfText(e, linha, "linha", result, &tandrel::MainT::EvalFunc);
}

tandrel_status tandrel_Resolve(tandrel_engine* e, const char** linha, tandrel_value* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // Checks the pointer to the text; text() below checks the text it points to.
        if (!linha) throw Misuse("the text linha is null");
        Text line = text(*linha, "linha");
        tandrel::Value value = engine.Resolve(line);
        put(r, value, result);
        // `line` is handed back as Resolve left it. The caller's pointer now leads to storage of
        // the engine, so a caller who allocated the input must keep its own pointer to free it.
        put(r, line, linha);
    });
}

tandrel_status tandrel_EvalEQ(tandrel_engine* e, const char* expr, tandrel_value* result) {
    return valueOfText(e, expr, "expr", result, &tandrel::MainT::EvalEQ);
}

tandrel_status tandrel_Execute_System(tandrel_engine* e, const char* funcaow,
                                      tandrel_value* result) {
    return valueOfText(e, funcaow, "funcaow", result, &tandrel::MainT::Execute_System);
}

tandrel_status tandrel_Execute_Numeric(tandrel_engine* e, const char* funcaow,
                                       tandrel_value* result) {
    return valueOfText(e, funcaow, "funcaow", result, &tandrel::MainT::Execute_Numeric);
}

tandrel_status tandrel_Execute_String(tandrel_engine* e, const char* funcaow,
                                      tandrel_value* result) {
    return valueOfText(e, funcaow, "funcaow", result, &tandrel::MainT::Execute_String);
}

tandrel_status tandrel_Execute_Form(tandrel_engine* e, const char* funcaow, int16_t instance,
                                    tandrel_value* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        put(r, engine.Execute_Form(text(funcaow, "funcaow"), instance), result);
    });
}

tandrel_status tandrel_Execute_Printer(tandrel_engine* e, const char* funcaow,
                                       tandrel_value* result) {
    return valueOfText(e, funcaow, "funcaow", result, &tandrel::MainT::Execute_Printer);
}

tandrel_status tandrel_EvalProp(tandrel_engine* e, const char* linha, tandrel_value* result) {
    return valueOfText(e, linha, "linha", result, &tandrel::MainT::EvalProp);
}

tandrel_status tandrel_GetDir(tandrel_engine* e, tandrel_value* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) { put(r, engine.GetDir(), result); });
}

tandrel_status tandrel_Tipo(tandrel_engine* e, const char* nome, int16_t* result) {
    // No text is handed out here, yet success still swaps in an empty set of results, so texts
    // from this thread's previous call end with this one too.
    return call(
        e, [&](tandrel::MainT& engine, Results&) { put(engine.Tipo(text(nome, "nome")), result); });
}

tandrel_status tandrel_validVar(tandrel_engine* e, const char* name, tandrel_bool* result) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        put(boolean(engine.validVar(text(name, "name"))), result);
    });
}

tandrel_status tandrel_SplitFile(tandrel_engine* e, const char* file, tandrel_list* matriz) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // The list is read before it is filled, so `matriz` must be a valid list on entry, for
        // example one with count 0.
        tandrel::LineList lines = list(matriz, "matriz");
        engine.SplitFile(text(file, "file"), lines);
        put(r, lines, matriz);
    });
}

tandrel_status tandrel_showError(tandrel_engine* e, int16_t n, int16_t linha) {
    return call(e, [&](tandrel::MainT& engine, Results&) { engine.showError(n, linha); });
}

tandrel_status tandrel_get_args(tandrel_engine* e, const char* linha, tandrel_list* cArgs,
                                int16_t* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        tandrel::ArgList args = list(cArgs, "cArgs");
        put(engine.get_args(text(linha, "linha"), args), result);
        put(r, args, cArgs);
    });
}

tandrel_status tandrel_InStr2(tandrel_engine* e, const char* String1, const char* String2,
                              tandrel_bool* result) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        put(boolean(engine.InStr2(text(String1, "String1"), text(String2, "String2"))), result);
    });
}

tandrel_status tandrel_PreCompiler(tandrel_engine* e, const char* arq_origem,
                                   const char* arq_destino, tandrel_bool* result) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        // A false answer is not a failed call: the status is TANDREL_OK and `*result` is 0. Only
        // an exception gives another status.
        put(boolean(engine.PreCompiler(text(arq_origem, "arq_origem"),
                                       text(arq_destino, "arq_destino"))),
            result);
    });
}

tandrel_status tandrel_Replace2(tandrel_engine* e, const char* expression, const char* Find,
                                const char* ReplaceWith, int16_t Start, int16_t Count,
                                const char** result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        put(r,
            engine.Replace2(text(expression, "expression"), text(Find, "Find"),
                            text(ReplaceWith, "ReplaceWith"), Start, Count),
            result);
    });
}

tandrel_status tandrel_Replace3(tandrel_engine* e, const char* expression, const char* what,
                                const char* ReplaceWith, tandrel_value* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        put(r,
            engine.Replace3(text(expression, "expression"), text(what, "what"),
                            text(ReplaceWith, "ReplaceWith")),
            result);
    });
}

tandrel_status tandrel_CountChar(tandrel_engine* e, const char** linha, const char** ch,
                                 tandrel_value* result) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // Both arguments are read and written back, so both pointers are needed even by a caller
        // interested only in the result.
        if (!linha || !ch) throw Misuse("the text linha or char is null");
        Text line = text(*linha, "linha");
        Text character = text(*ch, "char");
        put(r, engine.CountChar(line, character), result);
        put(r, line, linha);
        put(r, character, ch);
    });
}

tandrel_status tandrel_Join(tandrel_engine* e, const char* arq_origem, const char* arq_destino) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        engine.Join(text(arq_origem, "arq_origem"), text(arq_destino, "arq_destino"));
    });
}

tandrel_status tandrel_AAdd(tandrel_engine* e, const char* elemento, tandrel_list* matriz) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // The whole list is converted on the way in and again on the way out, so the cost of
        // adding one element grows with the length of the list.
        tandrel::LineList lines = list(matriz, "matriz");
        engine.AAdd(text(elemento, "elemento"), lines);
        put(r, lines, matriz);
    });
}

tandrel_status tandrel_AClear(tandrel_engine* e, tandrel_list* matriz) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        // The items are read even though the list is to be cleared, so a null item is still
        // refused.
        tandrel::LineList lines = list(matriz, "matriz");
        engine.AClear(lines);
        put(r, lines, matriz);
    });
}

tandrel_status tandrel_DelCollection(tandrel_engine* e, tandrel_list* col) {
    return call(e, [&](tandrel::MainT& engine, Results& r) {
        tandrel::ArgList items = list(col, "col");
        engine.DelCollection(items);
        put(r, items, col);
    });
}

tandrel_status tandrel_GetVersion(tandrel_engine* e, const char** result) {
    return call(e,
                [&](tandrel::MainT& engine, Results& r) { put(r, engine.GetVersion(), result); });
}

// Goes around call() on purpose, since it has to reach an engine that is busy, from another thread
// or from a callback. It does not mark the engine as in use, so the caller must keep the engine
// alive until it returns.
tandrel_bool tandrel_interrupt(tandrel_engine* e) { return e ? boolean(e->engine.interrupt()) : 0; }

tandrel_status tandrel_set_limits(tandrel_engine* e, uint64_t max_steps, uint64_t timeout_ms) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        // Built anew on each call, so a zero argument passes on the default of that field and not
        // the value set earlier.
        tandrel::RunLimits limits;
        if (max_steps > 0) limits.maxSteps = max_steps;
        // A timeout past what the clock can count is no bound in practice; kept in range.
        using Milliseconds = std::chrono::milliseconds;
        // The clock's count is signed. Without the cap a timeout of 2^64-1 would turn into -1
        // milliseconds.
        constexpr auto kLongest =
            static_cast<uint64_t>(std::numeric_limits<Milliseconds::rep>::max());
        if (timeout_ms > 0) limits.timeout = Milliseconds(std::min(timeout_ms, kLongest));
        engine.setLimits(limits);
    });
}

tandrel_status tandrel_set_intermediate_dir(tandrel_engine* e, const char* dir) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        if (!dir) throw Misuse("the folder is null");
        // With an error code, a path that cannot be examined answers false instead of throwing, so
        // it is reported as misuse like any other wrong folder.
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec))
            throw Misuse(std::string("not a folder: ") + dir);
        engine.setIntermediateDir(dir);
    });
}

tandrel_status tandrel_set_database_libraries(tandrel_engine* e, tandrel_bool enabled,
                                              const char* plugin_dir) {
    return call(e, [&](tandrel::MainT& engine, Results&) {
        // Null selects the folder fixed at build time. That one is not checked here; a missing
        // plugin shows up when `locate` looks for it.
        const std::filesystem::path folder = plugin_dir ? plugin_dir : TANDREL_INSTALLED_PLUGIN_DIR;
        // An absolute folder, so that a plugin is never looked for in the current folder.
        std::error_code ec;
        if (plugin_dir && (!folder.is_absolute() || !std::filesystem::is_directory(folder, ec)))
            throw Misuse("not an absolute path of a folder: " + folder.string());
        // `folder` is captured by value, so the lambda does not depend on this body's locals when
        // it is called later.
        auto locate = [folder](const tandrel::DriverPlugin& plugin) {
            std::filesystem::path file = folder / plugin.file;
            std::error_code missing;
            if (!std::filesystem::is_regular_file(file, missing))
                throw tandrel::Failure("the " + std::string(plugin.driverName) +
                                       " driver is not installed (" + plugin.file +
                                       " was not found in " + folder.string() + ")");
            return file;
        };
        // The driver list is built and passed on even when `enabled` is 0.
        engine.setDatabaseLibraries(
            {.enabled = enabled != 0, .drivers = tandrel::standardDatabaseDrivers(locate)});
    });
}

}  // extern "C"
