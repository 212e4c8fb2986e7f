// The commands of the tandrel tool; each returns the process exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tandrel/platform.h"

namespace tandrel {
class MainT;
}

namespace tandrel::cli {

/// Exit statuses shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;
/// The script ran to its end, but the engine showed one of its own error boxes on the way (a
/// variable or method not found, invalid arguments, ...), which it reports and goes past.
constexpr int kExitErrorBoxes = 4;

/// The command line after the global options: the command's own arguments, and the backend.
struct Invocation {
    std::vector<std::string> args;
    std::string ui;
    /// Whether the backend was named with --ui (not only by TANDREL_UI or by default).
    bool uiGiven = false;
    /// --verbose: failures of the desktop toolkit come with the toolkit's own text.
    bool verbose = false;
    /// --enable database: the Database and Recordset libraries run their calls.
    bool databaseEnabled = false;
};

/// The backend named `ui` ("headless", or "" for the default). Empty when unknown or not built.
/// With `verbose`, a desktop whose display cannot be opened shows the toolkit's own text too.
std::unique_ptr<Platform> makePlatform(const std::string& ui, bool verbose = false);
/// Why `makePlatform(ui)` gave nothing: an unknown name, or a backend this machine lacks.
std::string backendProblem(const std::string& ui);
/// The backend of the invocation, or nothing after printing why on standard error.
std::unique_ptr<Platform> chosenPlatform(const Invocation& inv);
/// The backend of a batch command, which prints its messages and waits on no box: headless,
/// logging only to TANDREL_UI_LOG, unless --ui names another.
std::unique_ptr<Platform> batchPlatform(const Invocation& inv);
/// Whether `platform` is the desktop backend, whose user may never see standard error.
bool isDesktop(const Platform& platform);

int serveCommand(const Invocation& inv);
int callCommand(const Invocation& inv);
int runCommand(const Invocation& inv);
int runcCommand(const Invocation& inv);
int compileCommand(const Invocation& inv);
int checkCommand(const Invocation& inv);
int replCommand(const Invocation& inv);
int bundleCommand(const Invocation& inv);
int lspCommand(const Invocation& inv);
int dapCommand(const Invocation& inv);

/// When this executable carries an appended compiled script, runs it with the program's
/// command-line `arguments` (those after the program's name) and gives the exit status;
/// otherwise nothing.
std::optional<int> runAppendedScript(const std::vector<std::string>& arguments);

/// When the engine's last precompilation refused its script, prints the refusal on standard
/// error as FILE:LINE: MESSAGE and gives true.
bool reportRefusal(const MainT& engine);

/// Whether `file` may be taken as a script: false, after saying why on standard error, when
/// it exists and is not an ordinary file (a folder, a device, a FIFO), which is refused before
/// anything reads it. A missing file is left for the command to report.
bool acceptScriptFile(const std::string& file);
/// Warns on standard error when the compiled script `file` has line feeds without a carriage
/// return before them: compiled scripts have CR LF line ends, so such lines read as one.
void warnAboutLineFeeds(const std::string& file);

/// Prints a run-time failure on standard error as "tandrel: DESCRIPTION".
void reportFailure(const std::exception& failure);

/// `text` without its leading and trailing spaces and tabs.
std::string trimmedBlanks(const std::string& text);

/// The report of the run-time failure that ended a script of `engine`: FILE:LINE: DESCRIPTION
/// and the statement indented on the next line ("tandrel: DESCRIPTION" when no file is known).
/// `scriptName` replaces the file name when given.
std::string failureReport(const MainT& engine, const std::exception& failure,
                          const std::string* scriptName);

/// Reports the run-time failure that ended a script of `engine`: on standard error as
/// FILE:LINE: DESCRIPTION and the statement on the next line, and with the desktop backend
/// in an error box as well. `scriptName` replaces the file name of the location when given
/// (a stand-alone program names itself).
void reportScriptFailure(const MainT& engine, Platform& platform, const std::exception& failure,
                         const std::string* scriptName = nullptr);

/// Warns on standard error about every include name of the engine's last precompilation that
/// named no file, as FILE:LINE: warning: ...
void warnAboutMissingIncludes(const MainT& engine);

/// `utf8` as it may go to standard error: a script's control characters shown as the terminal
/// backend shows them (ESC as "^["), so that they can never drive the terminal.
std::string terminalSafe(std::string_view utf8);

}  // namespace tandrel::cli
