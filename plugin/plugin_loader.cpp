// Loading a plugin and checking the version of Tandrel it was built with.
#include "plugin/plugin_loader.h"

#include <dlfcn.h>

#include <optional>
#include <string_view>

namespace tandrel {
namespace {

// The version of Tandrel whose plugins this program takes.
constexpr std::string_view kOwnVersion = TANDREL_PLUGIN_VERSION;

// Why the loaded plugin `handle` may not be used, when it was built for another version (one
// from before plugins named their version names none).
std::optional<std::string> versionProblem(void* handle) {
    auto version = reinterpret_cast<PluginVersionFunction>(::dlsym(handle, kPluginVersionFunction));
    const char* built = version ? version() : nullptr;
    if (built && built == kOwnVersion) return std::nullopt;
    return "was built for another version of Tandrel" +
           (built ? " (" + std::string(built) + ")" : std::string()) +
           "; this program needs the one of version " + std::string(kOwnVersion);
}

}  // namespace

PluginEntry loadPlugin(const std::filesystem::path& file, const char* function,
                       const std::string& what, PluginVersion version) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, "the " + what + " cannot be loaded: " + ::dlerror()};
    void* entry = ::dlsym(handle, function);
    std::optional<std::string> problem;
    if (!entry)
        problem = "is damaged";
    else if (version == PluginVersion::ownOnly)
        problem = versionProblem(handle);
    if (!problem) return {entry, {}};
    ::dlclose(handle);
    return {nullptr, "the " + what + " " + file.string() + " " + *problem};
}

}  // namespace tandrel
