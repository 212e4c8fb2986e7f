// The language server of `tandrel lsp`: the language server protocol on standard input and
// output, answered from the editor's own text with the check and the real precompiler.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "framed_messages.h"
#include "library_reference.h"
#include "lsp_document.h"
#include "lsp_outline.h"
#include "platform/headless_platform.h"
#include "posix_file.h"
#include "rpc_envelope.h"
#include "script_check.h"
#include "tandrel/engine.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"
#include "tool_engine.h"

namespace tandrel::cli {
namespace {

using Clock = std::chrono::steady_clock;

/// How long the server waits after a change before it checks the document again: typing
/// goes on meanwhile, and only the last text of a burst of changes is checked.
constexpr auto kCheckDelay = std::chrono::milliseconds(150);

/// The exit status the protocol gives a server that ends without a shutdown request first
/// (at an exit notification or at the end of its input).
constexpr int kExitWithoutShutdown = 1;

/// The protocol's own error codes.
constexpr int kServerNotInitialized = -32002;

/// The parameters of a request do not fit it.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fetches a member that the request must have. The exception goes up to `answer`, which turns it
// into an invalid-parameters error, so the handlers can read their parameters without checks of
// their own.
const json::Value& member(const json::Value& value, const char* key) {
    const json::Value* found = value.member(key);
    if (!found) throw BadRequest(std::string("missing ") + key);
    return *found;
}

const std::string& stringMember(const json::Value& value, const char* key) {
    const std::string* text = member(value, key).string();
    if (!text) throw BadRequest(std::string(key) + " must be a string");
    return *text;
}

int intMember(const json::Value& value, const char* key) {
    const json::Number* number = member(value, key).number();
    std::optional<double> n = number ? number->value() : std::nullopt;
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. 1.5 fails the last comparison, and 2147483647 still passes.
    if (!n || *n < 0 || *n > 2147483647.0 || *n != static_cast<int>(*n))
        throw BadRequest(std::string(key) + " must be a whole number from 0");
    return static_cast<int>(*n);
}

TextPosition positionOf(const json::Value& position) {
    return {intMember(position, "line"), intMember(position, "character")};
}

json::Value positionJson(int line, int character) {
    return json::Object{{"line", line}, {"character", character}};
}

json::Value rangeJson(const LineRange& range) {
    return json::Object{{"start", positionJson(range.line, range.start)},
                        {"end", positionJson(range.line, range.end)}};
}

json::Value locationJson(const std::string& uri, const LineRange& range) {
    return json::Object{{"uri", uri}, {"range", rangeJson(range)}};
}

// Builds a file URI from the absolute path, with "." and ".." resolved by text alone. Bytes
// outside letters, digits and "/-._~" are escaped one by one, so a space becomes %20 and the two
// bytes of "é" become %C3%A9.
std::string uriOfPath(const std::filesystem::path& path) {
    std::string out = "file://";
    // The byte is unsigned because `std::isalnum` is undefined for negative values, which bytes
    // above 127 could otherwise be.
    for (unsigned char c : std::filesystem::absolute(path).lexically_normal().string()) {
        if (std::isalnum(c) ||
            std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hexadecimal digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

/// One open document: the editor's text and what its last check found.
struct OpenDocument {
    EditorDocument text;
    // Kept as the editor sent it and returned with the diagnostics, so that the editor can tell
    // which text they are about.
    json::Value version;
    /// When the document is to be checked; empty when its findings are up to date.
    std::optional<Clock::time_point> checkDue;
    // These come from the last check, so between a change and the check that follows it they
    // describe the earlier text.
    std::vector<Finding> findings;
    /// The ranges of `findings` in the document, in the same order.
    std::vector<LineRange> findingRanges;
};

/// The library prefixes a call begins with.
constexpr const char* kLibraries[] = {"System", "Numeric", "String", "Form", "Printer"};

/// The words a line may begin with or hold, in English and Portuguese.
constexpr const char* kKeywords[] = {
    "if", "then", "else", "endif", "while", "loop", "exit",  "declare", "constant", "and",
    "or", "not",  "xor",  "true",  "false", "se",   "senão", "fimse",   "enquanto", "#include"};

// The body is in the protocol's snippet syntax: ${1:condition} is the first stop with its
// placeholder text, and $0 is where the cursor ends.
struct BlockSnippet {
    const char* label;
    const char* body;
};

constexpr BlockSnippet kBlockSnippets[] = {
    {"if … endif", "if (${1:condition})\n\t$0\nendif"},
    {"if … else … endif", "if (${1:condition})\n\t$2\nelse\n\t$0\nendif"},
    {"while … loop", "while (${1:condition})\n\t$0\nloop"},
};

/// The protocol's kinds of completion items and symbols used here.
constexpr int kCompletionFunction = 3;
constexpr int kCompletionVariable = 6;
constexpr int kCompletionKeyword = 14;
constexpr int kCompletionSnippet = 15;
constexpr int kCompletionConstant = 21;
constexpr int kCompletionModule = 9;
constexpr int kSymbolClass = 5;
constexpr int kSymbolVariable = 13;
constexpr int kSymbolConstant = 14;
constexpr int kSymbolObject = 19;

// Looks up a routine by its full dotted name, with letter case counting; null when the reference
// has none of that name.
const RoutineReference* routineNamed(const std::string& name) {
    for (const RoutineReference& routine : libraryReference())
        if (name == routine.name) return &routine;
    return nullptr;
}

// The noun follows the larger count: 1 and 1 give "1 argument", 2 and 3 give "2 to 3 arguments",
// and 0 and 1 give "0 to 1 argument".
std::string argumentCount(const RoutineReference& routine) {
    auto count = [](int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
    if (routine.minArgs == routine.maxArgs)
        return routine.maxArgs == 0 ? "no arguments" : count(routine.maxArgs);
    return std::to_string(routine.minArgs) + " to " + count(routine.maxArgs);
}

/// The snippet of a routine's longest form: mid(${1:text}, ${2:start}, ${3:length}).
std::string callSnippet(const RoutineReference& routine) {
    std::string signatures = routine.signatures;
    // The signatures stand one to a line, and the last is taken as the longest. With a single line
    // `rfind` gives npos, and npos + 1 wraps to 0, so the whole text is taken.
    std::string longest = signatures.substr(signatures.rfind('\n') + 1);
    std::size_t open = longest.find('(');
    // The name lies between the dot and the parenthesis: in "String.mid(text)" the dot is at 6 and
    // the parenthesis at 10, so 10 - 6 - 1 = 3 characters from 7 give "mid".
    std::string function = longest.substr(longest.find('.') + 1, open - longest.find('.') - 1);
    // The count leaves out the last character, so a signature must end with its closing
    // parenthesis.
    std::string args = longest.substr(open + 1, longest.size() - open - 2);
    std::string snippet = function + "(";
    int index = 0;
    std::size_t start = 0;
    // A routine without arguments skips the loop and gives its name with "()" and the final stop.
    while (!args.empty() && start <= args.size()) {
        std::size_t comma = args.find(',', start);
        std::string arg = args.substr(start, comma == std::string::npos ? comma : comma - start);
        arg.erase(0, arg.find_first_not_of(' '));
        if (index > 0) snippet += ", ";
        ++index;
        // The stops count from 1, because 0 is kept for the final cursor position after the
        // closing parenthesis.
        snippet += "${" + std::to_string(index) + ":" + arg + "}";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return snippet + ")$0";
}

std::string typeOf(const std::string& declared) {
    // `back` must not be called on an empty string, so a space stands in for it and leads to the
    // default.
    switch (declared.empty() ? ' ' : declared.back()) {
        case '$': return "text";
        case '%': return "number";
        case '@': return "boolean";
        default: return "unknown";
    }
}

// One loop takes the messages, answers them in turn and runs the checks between them, so a handler
// has the documents to itself. Handlers return the result as JSON or throw, and `answer` makes the
// reply. Names and blocks are read afresh from the current text at each request that needs them;
// the engine's findings are kept in the document from its last check.
class LanguageServer {
public:
    LanguageServer() : platform_(HeadlessPlatform::Log::nowhere) {}

    /// Answers the messages of `input` until the exit notification or the end of the input;
    /// the exit status.
    int serve(FramedMessageQueue& input) {
        while (true) {
            FramedMessage message;
            // The wait is bounded by the earliest check that is due, so a document is checked
            // after its delay even when the editor sends nothing more.
            FramedMessageQueue::Wait got = input.next(message, nextCheck());
            // The end of the input comes before the checks: what was still due is dropped, as
            // nobody is left to read it.
            if (got == FramedMessageQueue::Wait::ended) return kExitWithoutShutdown;
            // Runs after a message as well as after a timeout, so a steady stream of requests does
            // not hold back a check that is due. The message just received is not applied yet.
            checkDueDocuments();
            if (got == FramedMessageQueue::Wait::timeout) continue;
            // A message that could not be read has no known id, so the error goes out with a null
            // id. The loop then goes on to the next message.
            if (!message.value) {
                int code = message.notJson ? rpc::kParseError : rpc::kInvalidRequest;
                sendFramed(rpc::errorLine(rpc::kNullId, code, message.problem));
                continue;
            }
            if (answer(*message.value)) return shutDown_ ? kExitOk : kExitWithoutShutdown;
        }
    }

private:
    /// Answers one message; true when it was the exit notification.
    bool answer(json::Value& message) {
        rpc::Envelope request = rpc::readEnvelope(message, "");
        if (!request.valid) {
            // A response to a request of the server's own (it sends none) is dropped.
            if (message.member("result") || message.member("error")) return false;
            sendFramed(rpc::errorLine(request.idText, rpc::kInvalidRequest, "invalid request"));
            return false;
        }
        const std::string& method = *request.method;
        // Handled before `dispatch`, so that the server also ends when it was never initialized or
        // has already been shut down.
        if (method == "exit") return true;
        // A notification gets no reply in JSON-RPC, not even an error, so its failures end here
        // silently.
        auto refuse = [&](int code, const std::string& why) {
            if (!request.notification) sendFramed(rpc::errorLine(request.idText, code, why));
        };
        // The handler finishes before anything is sent for the request, so a failure gives one
        // error and no result. `BadRequest` is itself a `std::exception` and must be caught ahead
        // of it, or wrong parameters would be reported as internal errors.
        try {
            json::Value params = request.params ? *request.params : json::Value();
            json::Value result = dispatch(method, params, request.notification);
            if (!request.notification) sendFramed(rpc::resultLine(request.idText, result));
        } catch (const UnknownRequest&) {
            refuse(rpc::kMethodNotFound, "unknown method " + method);
        } catch (const NotInitialized&) {
            refuse(kServerNotInitialized, "not initialized");
        } catch (const BadRequest& e) {
            refuse(rpc::kInvalidParams, e.what());
        } catch (const std::exception& e) {
            refuse(rpc::kInternalError, e.what());
        }
        return false;
    }

    // Thrown by `dispatch` and caught in `answer`, which adds the texts. They derive from nothing,
    // so the handler for `std::exception` does not catch them.
    struct UnknownRequest {};
    struct NotInitialized {};

    // The order of the tests carries the server's states: `initialize` is accepted first, other
    // methods need it done, and after `shutdown` the document methods are refused. A null result
    // stands for "nothing to say".
    json::Value dispatch(const std::string& method, const json::Value& params, bool notification) {
        if (method == "initialize") return initialize();
        if (!initialized_) throw NotInitialized();
        // Accepted without effect. A request is answered before the next message is taken, so by
        // the time a cancellation is read there is nothing left to cancel.
        if (method == "initialized" || method == "$/cancelRequest" || method == "$/setTrace")
            return nullptr;
        if (method == "shutdown") {
            // The loop keeps running after this; the flag makes later document requests fail and
            // lets the exit notification end with success.
            shutDown_ = true;
            return nullptr;
        }
        if (shutDown_) throw BadRequest("the server is shutting down");
        if (method == "textDocument/didOpen") return opened(params);
        if (method == "textDocument/didChange") return changed(params);
        if (method == "textDocument/didSave") return saved(params);
        if (method == "textDocument/didClose") return closed(params);
        if (method == "textDocument/hover") return hover(params);
        if (method == "textDocument/completion") return completion(params);
        if (method == "textDocument/definition") return definition(params);
        if (method == "textDocument/references") return references(params);
        if (method == "textDocument/documentSymbol") return symbols(params);
        if (method == "textDocument/foldingRange") return folding(params);
        if (method == "textDocument/codeAction") return codeActions(params);
        // This comes after all the methods above, so an unknown request is refused while an
        // unknown notification is passed over.
        if (notification) return nullptr;  // notifications the server has no use for
        throw UnknownRequest();
    }

    json::Value initialize() {
        // Set by the request itself, so the server does not wait for the "initialized"
        // notification that follows it.
        initialized_ = true;
        // The capabilities must match the handlers in `dispatch`. Change kind 2 asks for edits by
        // range, which `changed` applies, and the UTF-16 encoding is what the position functions
        // count in.
        json::Object capabilities{
            {"positionEncoding", "utf-16"},
            {"textDocumentSync",
             json::Object{{"openClose", true}, {"change", 2}, {"save", json::Object{}}}},
            {"hoverProvider", true},
            {"completionProvider", json::Object{{"triggerCharacters", json::Array{"."}}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"foldingRangeProvider", true},
            {"codeActionProvider", json::Object{{"codeActionKinds", json::Array{"quickfix"}}}},
        };
        // This engine is made just to be asked for its version.
        MainT engine(platform_);
        return json::Object{{"capabilities", std::move(capabilities)},
                            {"serverInfo", json::Object{{"name", "tandrel"},
                                                        {"version", toUtf8(engine.GetVersion())}}}};
    }

    // Text synchronisation.

    json::Value opened(const json::Value& params) {
        const json::Value& item = member(params, "textDocument");
        // Finds the entry of this URI or makes a new one, so opening a document again replaces its
        // text in the same entry.
        OpenDocument& document = documents_[stringMember(item, "uri")];
        document.text.replace(stringMember(item, "text"));
        document.version = member(item, "version");
        // Due at once: the next turn of `serve` checks it without the delay that typing gets.
        document.checkDue = Clock::now();
        return nullptr;
    }

    json::Value changed(const json::Value& params) {
        const json::Value& item = member(params, "textDocument");
        OpenDocument& document = open(stringMember(item, "uri"));
        const json::Array* changes = member(params, "contentChanges").array();
        if (!changes) throw BadRequest("contentChanges must be an array");
        // The changes are applied in their order, and the positions of one refer to the text the
        // previous one left, so they cannot be reordered or applied together.
        for (const json::Value& change : *changes) {
            const std::string& text = stringMember(change, "text");
            const json::Value* range = change.member("range");
            // A change without a range carries the whole new text.
            if (!range) {
                document.text.replace(text);
                continue;
            }
            if (!document.text.change(positionOf(member(*range, "start")),
                                      positionOf(member(*range, "end")), text))
                throw BadRequest("a change's range ends before it starts");
        }
        document.version = member(item, "version");
        // A new change moves the time on: with changes at 0, 100 and 200 ms the check is due at
        // 350 ms, and the texts in between are not checked.
        document.checkDue = Clock::now() + kCheckDelay;
        return nullptr;
    }

    json::Value saved(const json::Value& params) {
        // Saving brings a delayed check forward to the next turn of `serve`, and asks for one even
        // when nothing has changed since the last.
        open(stringMember(member(params, "textDocument"), "uri")).checkDue = Clock::now();
        return nullptr;
    }

    json::Value closed(const json::Value& params) {
        const std::string& uri = stringMember(member(params, "textDocument"), "uri");
        // The empty list makes the editor remove the marks of the closed document. A check that
        // was still due goes away with the entry.
        if (documents_.erase(uri))
            sendFramed(
                rpc::notificationLine("textDocument/publishDiagnostics",
                                      json::Object{{"uri", uri}, {"diagnostics", json::Array{}}}));
        return nullptr;
    }

    // Finds a document that `didOpen` has brought in; any other URI is a bad request. The
    // reference stays good while other documents come and go, since a map does not move its
    // entries, and ends when this one is closed.
    OpenDocument& open(const std::string& uri) {
        auto found = documents_.find(uri);
        if (found == documents_.end()) throw BadRequest("the document " + uri + " is not open");
        return found->second;
    }

    // Diagnostics.

    std::optional<Clock::time_point> nextCheck() const {
        // Looks for the earliest time among the documents; empty when no check is outstanding.
        std::optional<Clock::time_point> next;
        for (const auto& [uri, document] : documents_)
            if (document.checkDue && (!next || *document.checkDue < *next))
                next = document.checkDue;
        return next;
    }

    void checkDueDocuments() {
        Clock::time_point now = Clock::now();
        for (auto& [uri, document] : documents_)
            if (document.checkDue && *document.checkDue <= now) {
                // Cleared before the check, so that a document whose check fails is not due again
                // at once; it waits for the next change or save.
                document.checkDue.reset();
                checkOrReport(uri, document);
            }
    }

    /// Checks `document`; a failure of the check itself (a file the system cannot write, a
    /// compiled script past the engine's limits) becomes a diagnostic on the first line.
    void checkOrReport(const std::string& uri, OpenDocument& document) {
        try {
            check(uri, document);
        } catch (const std::exception& failure) {
            // The check may have failed with the findings replaced but their ranges not yet built.
            // Emptying both keeps the two lists the same length, as `codeActions` indexes them
            // together.
            document.findings.clear();
            document.findingRanges.clear();
            json::Object diagnostic{{"range", rangeJson(LineRange{})},
                                    {"severity", 1},
                                    {"source", "tandrel"},
                                    {"message", failure.what()}};
            sendFramed(rpc::notificationLine(
                "textDocument/publishDiagnostics",
                json::Object{{"uri", uri},
                             {"version", document.version},
                             {"diagnostics", json::Array{std::move(diagnostic)}}}));
        }
    }

    /// Checks the editor's text of `document` as `tandrel check` checks a file, and publishes
    /// what it found.
    void check(const std::string& uri, OpenDocument& document) {
        // The views point into the document's text, which stays unchanged for the whole check
        // because no message is handled meanwhile.
        std::vector<std::string_view> lines = document.text.lines();
        // The editor's text is UTF-8 whatever the file's encoding, and is read as the tool
        // reads source files that editors save.
        TemporaryFile script(".wccj");
        // The check reads a script from a file, so the text goes into a temporary one. Its name is
        // also what tells findings about this document from those about included files.
        replaceFile(script.name(), document.text.text(), FileKind::script, kOwnerOnly);
        // A new engine for each check, set up before the script is read, so that the engine of an
        // earlier check has no part in this one.
        MainT engine(platform_);
        SourceReading reading = kEditorSourceReading;
        reading.encoding = SourceEncoding::utf8;
        prepareToolEngine(engine, reading);
        document.findings = checkScript(engine, script.name(), {});
        // Notes say how the file's bytes were read: about the server's copy, not the editor's.
        std::erase_if(document.findings, [](const Finding& finding) { return finding.note; });
        // Taken from the same lines that were checked; it supplies the include lines on which
        // findings about other files are placed.
        DocumentOutline outline = outlineOf(lines);
        document.findingRanges.clear();
        json::Array diagnostics;
        for (Finding& finding : document.findings) {
            // This must come before the diagnostic is built: for a finding in an included file it
            // also rewrites the finding's text, which the message then takes.
            LineRange range = placeInDocument(finding, script.name(), lines, outline);
            document.findingRanges.push_back(range);
            // Severity 1 is the protocol's error and 2 its warning.
            json::Object diagnostic{{"range", rangeJson(range)},
                                    {"severity", finding.error ? 1 : 2},
                                    {"source", "tandrel"},
                                    {"message", finding.text}};
            // The code and the suggestion are added when the finding has them. `codeActions` reads
            // the suggestion from the stored findings, not from this data.
            if (!finding.kind.empty()) diagnostic.emplace_back("code", finding.kind);
            if (!finding.suggestion.empty())
                diagnostic.emplace_back("data", json::Object{{"suggestion", finding.suggestion}});
            diagnostics.emplace_back(std::move(diagnostic));
        }
        sendFramed(rpc::notificationLine(
            "textDocument/publishDiagnostics",
            json::Object{
                {"uri", uri}, {"version", document.version}, {"diagnostics", diagnostics}}));
    }

    /// Where a finding stands in the document. One about an included file stands on the
    /// include line that names it (or the first line), its text naming the file and line.
    static LineRange placeInDocument(Finding& finding, const std::string& script,
                                     const std::vector<std::string_view>& lines,
                                     const DocumentOutline& outline) {
        if (finding.file != script) {
            std::string where = finding.file;
            if (finding.line > 0) where += ":" + std::to_string(finding.line);
            finding.text = where + ": " + finding.text;
            // The engine may name the file with a directory in front, so its last part is compared
            // with the include name as well as the whole. The first include line that fits is
            // taken.
            for (const IncludeName& include : outline.includes)
                if (include.name == finding.file ||
                    std::filesystem::path(finding.file).filename() == include.name)
                    return include.where;
            // No include line of this document names the file, so the whole first line is marked,
            // or an empty range when there are no lines.
            return {0, 0, lines.empty() ? 0 : utf16Length(lines[0])};
        }
        // The finding counts lines from 1 and the protocol from 0. A finding without a line, at 0,
        // lands on the first.
        int line = std::max(finding.line - 1, 0);
        // There is no text to measure past the last line, so the range is empty at the start of
        // that line.
        if (static_cast<std::size_t>(line) >= lines.size()) return {line, 0, 0};
        // The engine counts the characters of the line, one for each of the editor's.
        std::string_view text = lines[line];
        // Characters become bytes here and UTF-16 units in the result. After a four-byte character
        // and a space, column 3 is index 2, byte 5 and unit 3.
        std::size_t start = byteOffsetOfCharacter(text, std::max(finding.column - 1, 0));
        // A finding without a length reaches to the end of its line.
        std::size_t end = finding.length > 0
                              ? byteOffsetOfCharacter(text, finding.column - 1 + finding.length)
                              : text.size();
        return {line, utf16Length(text.substr(0, start)), utf16Length(text.substr(0, end))};
    }

    json::Value codeActions(const json::Value& params) {
        const std::string& uri = stringMember(member(params, "textDocument"), "uri");
        OpenDocument& document = open(uri);
        const json::Value& range = member(params, "range");
        TextPosition start = positionOf(member(range, "start"));
        TextPosition end = positionOf(member(range, "end"));
        json::Array actions;
        for (std::size_t i = 0; i < document.findings.size(); ++i) {
            const Finding& finding = document.findings[i];
            const LineRange& at = document.findingRanges[i];
            // Lines alone are compared, so the fix is offered from anywhere on the finding's line,
            // wherever the cursor stands in it.
            bool touches = at.line >= start.line && at.line <= end.line;
            if (!touches || finding.suggestion.empty()) continue;
            // The edit puts the suggestion in place of the finding's whole range.
            json::Object edit{{"range", rangeJson(at)}, {"newText", finding.suggestion}};
            json::Object changes{{uri, json::Array{std::move(edit)}}};
            actions.emplace_back(
                json::Object{{"title", "Change to '" + finding.suggestion + "'"},
                             {"kind", "quickfix"},
                             {"isPreferred", true},
                             {"edit", json::Object{{"changes", std::move(changes)}}}});
        }
        return actions;
    }

    // What stands at a position.

    struct Place {
        // Points into `documents_`, so a place is to be used within the request that made it and
        // not kept.
        OpenDocument* document;
        std::string uri;
        TextPosition position;
    };

    // Reads the two parameters that the requests about a position share. A document that is not
    // open or a malformed position throws `BadRequest`, so the callers get a usable document.
    Place placeOf(const json::Value& params) {
        std::string uri = stringMember(member(params, "textDocument"), "uri");
        return {&open(uri), uri, positionOf(member(params, "position"))};
    }

    static json::Value markdown(const std::string& text) {
        return json::Object{{"contents", json::Object{{"kind", "markdown"}, {"value", text}}}};
    }

    json::Value hover(const json::Value& params) {
        Place place = placeOf(params);
        std::string_view line = place.document->text.line(place.position.line);
        // Dots are followed here, so that a position in "mid" of "String.mid" finds the routine
        // and not just its last word.
        auto word = wordAt(line, place.position.line, place.position.character, true);
        if (!word) return nullptr;
        DocumentOutline outline = outlineOf(place.document->text.lines());
        std::string text = describe(word->first, outline);
        if (text.empty()) return nullptr;
        json::Value result = markdown(text);
        // `markdown` returns an object, which this `get` relies on. The range tells the editor
        // which word the text belongs to.
        std::get<json::Object>(result.data).emplace_back("range", rangeJson(word->second));
        return result;
    }

    /// What hover says about `word`: a library routine (also called through a window alias),
    /// a declared name, a constant or an alias; empty for anything else.
    static std::string describe(const std::string& word, const DocumentOutline& outline) {
        // The library is asked first, so a call through an alias shows the routine, and the names
        // of the document come after it.
        if (const RoutineReference* routine = routineNamed(libraryCallName(word, outline)))
            return "```tandrel\n" + std::string(routine->signatures) + "\n```\n\nTakes " +
                   argumentCount(*routine) + ".\n\n" + routine->text;
        // For a dotted word that is no routine the part before the first dot is described:
        // "w.other" tells about "w". A word without a dot stays whole, as `substr` to npos keeps
        // it all.
        std::string first = word.substr(0, word.find('.'));
        const ScriptName* name = findName(outline, first);
        if (!name) return {};
        // Lines are counted from 0 inside and shown from 1.
        std::string line = std::to_string(name->where.line + 1);
        switch (name->kind) {
            case ScriptName::declared:
                return "```tandrel\n" + name->meaning + "\n```\n\nDeclared " +
                       typeOf(name->meaning) + " variable, line " + line + ".";
            case ScriptName::constant:
                return "```tandrel\n" + name->name + "=" + name->meaning +
                       "\n```\n\nConstant, line " + line + ": stands for `" + name->meaning + "`.";
            case ScriptName::alias:
                if (name->window)
                    return "```tandrel\n" + name->name + " >> Form\n```\n\nScript window " +
                           std::to_string(name->window) + " (alias of `Form`), line " + line + ".";
                return "```tandrel\n" + name->name + " >> " + name->meaning +
                       "\n```\n\nAlias of `" + name->meaning + "`, line " + line + ".";
        }
        return {};
    }

    /// The library routine a dotted word calls: "w.caption" through the window alias w is
    /// "Form.caption".
    static std::string libraryCallName(const std::string& word, const DocumentOutline& outline) {
        std::size_t dot = word.find('.');
        if (dot == std::string::npos) return word;
        // A library's own name is normally not an alias in the document, so "String.mid" comes
        // back unchanged. With the line "p >> Printer", a word "p.x" becomes "Printer.x".
        const ScriptName* alias = findName(outline, word.substr(0, dot));
        if (alias && alias->kind == ScriptName::alias)
            return (alias->window ? std::string("Form") : alias->meaning) + word.substr(dot);
        return word;
    }

    json::Value completion(const json::Value& params) {
        Place place = placeOf(params);
        std::string_view line = place.document->text.line(place.position.line);
        // What stands after the cursor plays no part in choosing the list.
        std::string before(line.substr(0, byteOffsetOf(line, place.position.character)));
        DocumentOutline outline = outlineOf(place.document->text.lines());
        std::size_t dot = before.find_last_of('.');
        std::size_t wordStart = before.find_last_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
        // The list of routines is for a cursor right after a dot or in the word that follows it:
        // in "String.mi" the last byte that is no word character is the dot at 6. In "a.b c" it is
        // the space at 3, so the general words are offered.
        if (dot != std::string::npos && (wordStart == std::string::npos || wordStart == dot)) {
            std::size_t prefixStart = before.find_last_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", dot - 1);
            // The prefix is the word just before the dot: in "x = w.ca" the space at 3 ends the
            // search, the dot is at 5, and one character from 4 gives "w".
            std::string prefix =
                before.substr(prefixStart == std::string::npos ? 0 : prefixStart + 1,
                              dot - (prefixStart == std::string::npos ? 0 : prefixStart + 1));
            // The dot is kept on the prefix so that an alias resolves as in a call: "w." becomes
            // "Form." for a window. The part already typed after the dot is not used here, which
            // leaves the narrowing to the editor.
            return routineItems(libraryCallName(prefix + ".", outline));
        }
        return wordItems(outline);
    }

    static json::Value routineItems(const std::string& libraryDot) {
        json::Array items;
        for (const RoutineReference& routine : libraryReference()) {
            std::string name = routine.name;
            // Because the dot belongs to the prefix, a library whose name merely begins with the
            // same letters does not match.
            if (!name.starts_with(libraryDot)) continue;
            // The dot is already in the text, so both the label and the inserted snippet leave out
            // the library. The detail shows the first signature, while the snippet is built from
            // the last.
            items.emplace_back(json::Object{
                {"label", name.substr(libraryDot.size())},
                {"kind", kCompletionFunction},
                {"detail", std::string(routine.signatures)
                               .substr(0, std::string(routine.signatures).find('\n'))},
                {"documentation", json::Object{{"kind", "markdown"},
                                               {"value", "Takes " + argumentCount(routine) +
                                                             ".\n\n" + routine.text}}},
                {"insertText", callSnippet(routine)},
                {"insertTextFormat", 2}});
        }
        return json::Object{{"isIncomplete", false}, {"items", std::move(items)}};
    }

    static json::Value wordItems(const DocumentOutline& outline) {
        json::Array items;
        // The document's own names come first, then the libraries, the keywords and the blocks.
        // The list is not filtered by what has been typed.
        for (const ScriptName& name : outline.names) {
            int kind = name.kind == ScriptName::declared   ? kCompletionVariable
                       : name.kind == ScriptName::constant ? kCompletionConstant
                                                           : kCompletionModule;
            std::string detail = name.kind == ScriptName::declared ? name.meaning
                                 : name.kind == ScriptName::constant
                                     ? "constant " + name.meaning
                                     : name.name + " >> " + name.meaning;
            items.emplace_back(
                json::Object{{"label", name.name}, {"kind", kind}, {"detail", detail}});
        }
        for (const char* library : kLibraries)
            items.emplace_back(json::Object{{"label", library}, {"kind", kCompletionModule}});
        for (const char* keyword : kKeywords)
            items.emplace_back(json::Object{{"label", keyword}, {"kind", kCompletionKeyword}});
        for (const BlockSnippet& snippet : kBlockSnippets)
            items.emplace_back(json::Object{{"label", snippet.label},
                                            {"kind", kCompletionSnippet},
                                            {"insertText", snippet.body},
                                            {"insertTextFormat", 2}});
        return json::Object{{"isIncomplete", false}, {"items", std::move(items)}};
    }

    json::Value definition(const json::Value& params) {
        Place place = placeOf(params);
        std::vector<std::string_view> lines = place.document->text.lines();
        DocumentOutline outline = outlineOf(lines);
        // Include names are tried before words, because a file name is made of word characters too
        // and could be taken for a name of the script. A position just after the name still counts
        // as on it.
        for (const IncludeName& include : outline.includes)
            if (include.where.line == place.position.line &&
                place.position.character >= include.where.start &&
                place.position.character <= include.where.end)
                return includedFile(include.name);
        // The editor may ask about a line past the last one; the empty text then holds no word,
        // and the answer is null.
        auto word = wordAt(lines.size() > static_cast<std::size_t>(place.position.line)
                               ? lines[place.position.line]
                               : std::string_view(),
                           place.position.line, place.position.character, false);
        const ScriptName* name = word ? findName(outline, word->first) : nullptr;
        if (!name) return nullptr;
        return locationJson(place.uri, name->where);
    }

    /// The file an include name stands for, found as the precompiler finds it: the name
    /// itself from the current directory, else in the include directory.
    json::Value includedFile(const std::string& name) {
        // The directory is put in front of the name with nothing between them, so a setting needs
        // its own trailing separator. When it is empty, both candidates are the name itself.
        std::string includeDir =
            toUtf8(platform_.setting(u"Tandrel", u"Options", u"IncludeDir", u""));
        for (const std::string& file : {name, includeDir + name}) {
            // With an error code the test gives false for a path that cannot be read, where it
            // would otherwise throw, so the second candidate is still tried.
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error))
                return locationJson(uriOfPath(file), LineRange{});
        }
        return nullptr;
    }

    json::Value references(const json::Value& params) {
        Place place = placeOf(params);
        std::vector<std::string_view> lines = place.document->text.lines();
        DocumentOutline outline = outlineOf(lines);
        auto word = wordAt(place.document->text.line(place.position.line), place.position.line,
                           place.position.character, false);
        const ScriptName* name = word ? findName(outline, word->first) : nullptr;
        if (!name) return nullptr;
        // A declared name is written with or without its type character, and both spellings refer
        // to the same variable.
        std::vector<std::string> words{name->name};
        if (name->kind == ScriptName::declared) words.push_back(name->meaning);
        const json::Value* context = params.member("context");
        const json::Value* withDeclaration =
            context ? context->member("includeDeclaration") : nullptr;
        // The declaration is listed just when the request has the flag and it is true; a missing
        // context, a missing flag or a value of another type leaves it out.
        bool declaration =
            withDeclaration && withDeclaration->boolean() && *withDeclaration->boolean();
        json::Array found;
        // The declaration comes from the outline and goes first. The loop below passes over the
        // same place among the occurrences, so it is not listed twice, nor at all when it was not
        // asked for.
        if (declaration) found.push_back(locationJson(place.uri, name->where));
        for (const LineRange& range : occurrences(lines, outline, words))
            if (range.line != name->where.line || range.start != name->where.start)
                found.push_back(locationJson(place.uri, range));
        return found;
    }

    json::Value symbols(const json::Value& params) {
        OpenDocument& document = open(stringMember(member(params, "textDocument"), "uri"));
        DocumentOutline outline = outlineOf(document.text.lines());
        json::Array found;
        for (const ScriptName& name : outline.names) {
            int kind = name.kind == ScriptName::declared   ? kSymbolVariable
                       : name.kind == ScriptName::constant ? kSymbolConstant
                       : name.window                       ? kSymbolClass
                                                           : kSymbolObject;
            std::string detail = name.kind == ScriptName::declared   ? typeOf(name.meaning)
                                 : name.kind == ScriptName::constant ? name.meaning
                                 : name.window ? "window " + std::to_string(name.window)
                                               : name.meaning;
            // The protocol wants the selection range to lie within the full range. The full range
            // is therefore the whole declaring line, and the selection is the name on it.
            LineRange line{name.where.line, 0, utf16Length(document.text.line(name.where.line))};
            found.emplace_back(json::Object{{"name", name.name},
                                            {"detail", detail},
                                            {"kind", kind},
                                            {"range", rangeJson(line)},
                                            {"selectionRange", rangeJson(name.where)}});
        }
        return found;
    }

    json::Value folding(const json::Value& params) {
        OpenDocument& document = open(stringMember(member(params, "textDocument"), "uri"));
        json::Array ranges;
        // The outline owns its data, so it stays good in the loop although the list of lines made
        // for it is gone by then.
        for (const LineBlock& block : outlineOf(document.text.lines()).blocks) {
            // A block that opens and closes on one line has nothing to fold.
            if (block.lastLine <= block.firstLine) continue;
            json::Object range{{"startLine", block.firstLine}, {"endLine", block.lastLine}};
            // The protocol has a kind for comments; if and while blocks go out without one.
            if (block.comment) range.emplace_back("kind", "comment");
            ranges.emplace_back(std::move(range));
        }
        return ranges;
    }

    // Shared by the engines of `initialize` and of the checks, and asked for the include
    // directory.
    HeadlessPlatform platform_;
    std::map<std::string, OpenDocument> documents_;
    bool initialized_ = false;
    bool shutDown_ = false;
};

}  // namespace

int lspCommand(const Invocation& inv) {
    // A copy, because the options are taken out of it one after another and `inv` is constant.
    std::vector<std::string> args = inv.args;
    std::size_t maxBytes = kMaxFramedMessageBytes;
    if (!takeMaxMessageBytesOption(args, maxBytes)) return kExitUsage;
    // Editors that start servers with "--stdio" name the transport; it is the only one.
    std::erase(args, "--stdio");
    // Whatever is left is unknown. The usage goes to standard error, since standard output belongs
    // to the protocol.
    if (!args.empty()) {
        std::cerr << "usage: tandrel lsp [--stdio] [--max-message-bytes BYTES]\n";
        return kExitUsage;
    }
    // The limit applies to a single incoming message and is the default unless the option has
    // changed it.
    FramedMessageQueue input(STDIN_FILENO, maxBytes);
    return LanguageServer().serve(input);
}

}  // namespace tandrel::cli
