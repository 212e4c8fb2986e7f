// Where the tool finds the files that come with it, the stand-alone runner and the plugins, and
// how it loads a plugin.
#include "companion_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tandrel::cli {

namespace fs = std::filesystem;

namespace {

// Whether `owner` is one whose files the running program may trust: root, the user running
// it, or the owner of the program itself (whom that user trusts by running it).
bool trustedOwner(uid_t owner) {
    if (owner == 0 || owner == ::geteuid()) return true;
    struct stat program {};
    return ::stat("/proc/self/exe", &program) == 0 && owner == program.st_uid;
}

// Whether nobody but a trusted owner can change what `status` describes: it is theirs, and
// no one else may write it, unless it is a sticky folder (whose entries only their owners may
// remove or rename). The group may write it when the group is the user's own.
bool onlyTrustedChange(const struct stat& status) {
    if (!trustedOwner(status.st_uid)) return false;
    mode_t othersWrite = S_IWOTH;
    if (status.st_gid != ::getegid()) othersWrite |= S_IWGRP;
    if ((status.st_mode & othersWrite) == 0) return true;
    return S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
}

bool onlyTrustedChange(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && onlyTrustedChange(status);
}

// Whether `file` may be taken as a companion file: an ordinary file that only a trusted owner
// can change or put another in the place of, in its folder and, through a link, in the
// folder the link leads to. Anything else might have been planted by another user, who would
// then run code as the user running the program.
bool trustedCompanion(const fs::path& file) {
    struct stat entry {};
    if (::lstat(file.c_str(), &entry) != 0 || !onlyTrustedChange(file.parent_path())) return false;
    if (S_ISLNK(entry.st_mode)) {
        // A link's own mode says nothing; who may change it is its owner and its folder's.
        if (!trustedOwner(entry.st_uid)) return false;
        std::error_code ec;
        const fs::path target = fs::canonical(file, ec);
        if (ec || !onlyTrustedChange(target.parent_path())) return false;
        if (::stat(target.c_str(), &entry) != 0) return false;
    }
    return S_ISREG(entry.st_mode) && onlyTrustedChange(entry);
}

}  // namespace

std::vector<fs::path> companionFolders() {
    std::error_code ec;
    fs::path own = fs::read_symlink("/proc/self/exe", ec).parent_path();
    std::vector<fs::path> folders;
    if (!ec) {
        folders.push_back(own);
        folders.push_back((own / TANDREL_COMPANION_DIR_FROM_BINDIR).lexically_normal());
    }
    folders.emplace_back(TANDREL_COMPANION_DIR_INSTALLED);
    return folders;
}

std::optional<fs::path> companionFile(const std::string& name) {
    for (const fs::path& folder : companionFolders()) {
        std::error_code ec;
        if (fs::is_regular_file(folder / name, ec) && trustedCompanion(folder / name))
            return folder / name;
    }
    return std::nullopt;
}

std::string companionMissing(const std::string& name) {
    std::string missing =
        name + " was not found next to the program or in " + TANDREL_COMPANION_DIR_INSTALLED;
    for (const fs::path& folder : companionFolders()) {
        std::error_code ec;
        if (fs::exists(folder / name, ec) && !trustedCompanion(folder / name))
            missing += "; " + (folder / name).string() +
                       " is passed over: users other than its owner may change it";
    }
    return missing;
}

PluginEntry loadPluginEntry(const std::string& file, const char* function, const std::string& what,
                            PluginVersion version) {
    const std::optional<fs::path> found = companionFile(file);
    if (!found)
        return {nullptr, "the " + what + " is not installed (" + companionMissing(file) + ")"};
    return loadPlugin(*found, function, what, version);
}

}  // namespace tandrel::cli
