// The System library: date, time, file deletion, message and input boxes.
#include <system_error>

#include "core/boxes.h"
#include "core/numbers.h"
#include "lib/file_pattern.h"
#include "lib/library.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

Value date(const LibraryCall& call) { return literalOf(call.state.platform.currentDate()); }

Value time(const LibraryCall& call) { return literalOf(call.state.platform.currentTime()); }

// -1 when at least one file matched (all of them are deleted), 0 when none did. The path is
// the script's own: only "*" and "?" in its name part are expanded, never through a shell.
Value deleteFiles(const LibraryCall& call) {
    std::vector<std::filesystem::path> files = findMatchingFiles(argumentText(call, 0));
    for (const std::filesystem::path& file : files) {
        // A file that vanished since the listing is as good as deleted.
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error)
            throw Failure("Path/File access error: cannot delete '" + file.string() +
                          "': " + error.message());
    }
    return Value::number(files.empty() ? 0 : -1);
}

// Style: the leading number of the third argument, rounded half to even ("4+32" arrives as
// "36"; a text that does not begin with a number is 0). No title: the application's.
Value messageBox(const LibraryCall& call) {
    Text prompt = argumentText(call, 0);
    Text title = call.args.size() > 1 ? argumentText(call, 1) : Text();
    int style = call.args.size() > 2 ? toInt32(leadingNumber(argumentText(call, 2))) : 0;
    return Value::number(showMessageBox(call.state, prompt, title, style));
}

// The typed text is quoted unchanged, even when it holds a double quote itself.
Value inputBox(const LibraryCall& call) {
    Text prompt = argumentText(call, 0);
    Text title = call.args.size() > 1 ? argumentText(call, 1) : Text();
    if (title.empty()) title = kApplicationTitle;
    return literalOf(call.state.platform.inputBox(prompt, title));
}

Value zero() { return Value::number(0); }

Value emptyText() { return Value(Text()); }

constexpr LibraryEntry kSystemEntries[] = {
    {u"System.date()", false, 0, 0, date, emptyResult},
    {u"System.time()", false, 0, 0, time, emptyResult},
    {u"System.delete(", true, 1, 1, deleteFiles, emptyResult},
    {u"System.messagebox(", true, 1, 3, messageBox, zero},
    {u"System.inputbox(", true, 1, 2, inputBox, emptyText},
};

}  // namespace

std::span<const LibraryEntry> systemEntries() { return kSystemEntries; }

}  // namespace tandrel
