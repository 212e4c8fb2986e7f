// Where the tool finds the files that come with it, the stand-alone runner and the plugins, and
// how it loads a plugin.
#include "companion_files.h"

#include <dlfcn.h>

#include <system_error>

namespace tandrel::cli {

namespace fs = std::filesystem;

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
        if (fs::is_regular_file(folder / name, ec)) return folder / name;
    }
    return std::nullopt;
}

std::string companionMissing(const std::string& name) {
    return name + " was not found next to the program or in " + TANDREL_COMPANION_DIR_INSTALLED;
}

PluginEntry loadPluginEntry(const std::string& file, const char* function,
                            const std::string& what) {
    const std::optional<fs::path> found = companionFile(file);
    if (!found)
        return {nullptr, "the " + what + " is not installed (" + companionMissing(file) + ")"};
    void* plugin = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return {nullptr, "the " + what + " cannot be loaded: " + ::dlerror()};
    void* entry = ::dlsym(plugin, function);
    if (!entry) return {nullptr, "the " + what + " " + found->string() + " is damaged"};
    return {entry, {}};
}

}  // namespace tandrel::cli
