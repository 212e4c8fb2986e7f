// Source reading options, the per-user intermediate folder and the reports about both.
#include "tool_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "commands.h"
#include "companion_files.h"
#include "database/drivers.h"
#include "posix_file.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

/// Intermediate files hold the user's scripts: the folder is its owner's alone.
constexpr mode_t kPrivateFolderMode = 0700;

struct EncodingName {
    const char* name;
    SourceEncoding encoding;
};

// Names are matched exactly as spelled here, and the refusal text in takeEncodingOption lists them
// by hand, so a new entry must be added there too.
constexpr EncodingName kEncodingNames[] = {
    {"cp1252", SourceEncoding::windows1252},
    {"utf-8", SourceEncoding::utf8},
};

// Compares case-sensitively: "UTF-8" gives nothing, and so does the empty name that
// takeEncodingOption passes when the option has no value.
std::optional<SourceEncoding> encodingNamed(const std::string& name) {
    for (const EncodingName& e : kEncodingNames)
        if (name == e.name) return e.encoding;
    return std::nullopt;
}

/// An absolute folder named by the environment variable `variable`, else empty (the XDG
/// rules ignore relative values).
std::filesystem::path absoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    // An unset variable, an empty one and a relative path all end here, because the first
    // character of an empty value is the terminating zero, not '/'.
    if (!value || value[0] != '/') return {};
    return value;
}

/// Whether `folder` is, or has now been made, a real folder (no link) owned by this user that
/// nobody else can enter. Missing folders on the way are created private too.
bool makePrivateFolder(const std::filesystem::path& folder) {
    // Works from the deepest existing folder down: for /home/u/.cache/tandrel without .cache, the
    // call for tandrel first makes .cache through itself. The comparison of parent and folder
    // stops the recursion at a path that is its own parent, such as "/". A parent that already
    // exists is not checked for owner or mode.
    std::filesystem::path parent = folder.parent_path();
    struct stat status {};
    if (::lstat(parent.c_str(), &status) != 0 && parent != folder && !makePrivateFolder(parent))
        return false;
    // Making the folder comes before looking at it, and EEXIST is no failure: a folder that was
    // there already, or that another process has just made, goes through the same checks below.
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return false;
    // lstat does not follow links, so a symbolic link fails S_ISDIR even when it points to a
    // folder of this user.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid())
        return false;
    // 077 covers the group and other bits: a folder found with 0755 leaves 055 and is narrowed to
    // 0700, while one with 0700 leaves 0 and is not touched.
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), kPrivateFolderMode) != 0)
        return false;
    // Owner and mode can be right and the folder still unusable, for example on a read-only file
    // system; the caller then tries its next candidate.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path findUserIntermediateFolder() {
    std::vector<std::filesystem::path> candidates;
    if (auto cache = absoluteFromEnvironment("XDG_CACHE_HOME"); !cache.empty())
        candidates.push_back(cache / "tandrel");
    if (auto home = absoluteFromEnvironment("HOME"); !home.empty())
        candidates.push_back(home / ".cache" / "tandrel");
    if (auto runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty())
        candidates.push_back(runtime / "tandrel");
    for (const std::filesystem::path& candidate : candidates)
        if (makePrivateFolder(candidate)) return candidate;
    // Being static, it is made only when every candidate has failed, and it lasts until the
    // process ends, so the path handed out stays usable.
    static PrivateFolder lastResort("tandrel-");
    return lastResort.path();
}

}  // namespace

// An option given twice is taken twice, and the last value stands. On false, `args` and `reading`
// may already have changed through an earlier valid option.
bool takeEncodingOption(std::vector<std::string>& args, SourceReading& reading) {
    for (std::size_t i = 0; i < args.size();) {
        std::size_t taken = 0;
        std::string name;
        if (args[i] == "--encoding") {
            taken = 2;
            // With no argument left, the name stays empty and is refused below, so the erase of
            // two elements never reaches past the end.
            if (i + 1 < args.size()) name = args[i + 1];
        } else if (args[i].starts_with("--encoding=")) {
            taken = 1;
            name = args[i].substr(11);
        } else {
            ++i;
            continue;
        }
        std::optional<SourceEncoding> encoding = encodingNamed(name);
        if (!encoding) {
            std::cerr << "tandrel: --encoding needs cp1252 or utf-8\n";
            return false;
        }
        reading.encoding = *encoding;
        // The index stays put, since the next argument moves into its place: {"--encoding",
        // "utf-8", "a"} becomes {"a"}, with i still 0.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

const std::filesystem::path& userIntermediateFolder() {
    // The search runs once, at the first call; later changes to the environment have no effect on
    // the folder.
    static const std::filesystem::path folder = findUserIntermediateFolder();
    return folder;
}

void prepareToolEngine(MainT& engine, const SourceReading& reading, bool databaseEnabled) {
    engine.setIntermediateDir(userIntermediateFolder());
    engine.setSourceReading(reading);
    giveDatabaseDrivers(engine, databaseEnabled);
}

void giveDatabaseDrivers(MainT& engine, bool enabled) {
    // Captures nothing, so it stays valid if a driver keeps it after this function returns. A
    // missing plugin file becomes a Failure that names the driver.
    const PluginLocator locate = [](const DriverPlugin& plugin) {
        auto file = companionFile(plugin.file);
        if (!file)
            throw Failure("the " + std::string(plugin.driverName) + " driver is not installed (" +
                          companionMissing(plugin.file) + ")");
        return *file;
    };
    engine.setDatabaseLibraries({.enabled = enabled, .drivers = standardDatabaseDrivers(locate)});
}

// Only ever sets the flag to true: without the option, the caller's value stays.
bool takeEnableOption(std::vector<std::string>& args, bool& databaseEnabled) {
    for (std::size_t i = 0; i < args.size();) {
        std::string name;
        std::size_t taken = 0;
        if (args[i] == "--enable") {
            taken = 2;
            if (i + 1 < args.size()) name = args[i + 1];
        } else if (args[i].starts_with("--enable=")) {
            taken = 1;
            name = args[i].substr(std::string_view("--enable=").size());
        } else {
            ++i;
            continue;
        }
        if (name != "database") {
            std::cerr << "tandrel: --enable takes the name of an optional library: database\n";
            return false;
        }
        databaseEnabled = true;
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

bool reportUnreadableSource(const MainT& engine) {
    const std::optional<UnreadableSource>& unreadable = lastPrecompilation(engine).unreadableSource;
    if (!unreadable) return false;
    const SourceProblem& problem = unreadable->problem;
    // File name and description go through terminalSafe before they reach the terminal.
    std::cerr << terminalSafe(toUtf8(unreadable->file)) << ":" << problem.line << ":"
              << problem.column << ": error: " << terminalSafe(problem.description)
              << "; the script cannot be read\n";
    return true;
}

}  // namespace tandrel::cli
