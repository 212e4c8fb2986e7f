// Locations, settings file, locale formats and clock read from the environment.
#include "platform/environment.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "tandrel/failure.h"

namespace tandrel {
namespace {

// Reads folders, settings, locale formats and the clock straight from environment variables, the C
// library, /proc and an INI file. No result is kept between calls, so a changed variable or edited
// file shows at the next query. Folder lookups go through one helper with a home fallback, and the
// date, time and number queries first pick a locale name, then ask the C library for its
// conventions. A missing file or unknown locale gives a default; only a failed executable lookup
// throws.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// An empty variable counts as unset. With HOME empty too, ".config" becomes "/tmp/.config".
std::filesystem::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    std::string dir = env(variable);
    if (!dir.empty()) return dir;
    std::string home = env("HOME");
    if (home.empty()) home = "/tmp";
    return std::filesystem::path(home) / fallbackUnderHome;
}

// Stripping "\r" lets files with CRLF line ends match; a blank line gives an empty string.
std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool isCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Formats the current local time with the locale's `item` format, or `cFormat` in C.
Text formatNow(nl_item item, const char* cFormat) {
    std::string name = localeName("LC_TIME");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
    std::size_t n = 0;
    // newlocale gives null for a locale that is not installed, so that case takes `cFormat` just
    // as the C locale does.
    locale_t loc =
        isCLocale(name) ? nullptr : newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
    if (loc) {
        n = strftime_l(buffer, sizeof buffer, nl_langinfo_l(item, loc), &local, loc);
        freelocale(loc);
    } else {
        n = std::strftime(buffer, sizeof buffer, cFormat, &local);
    }
    return fromUtf8(std::string(buffer, n));
}

}  // namespace

// With LC_ALL empty, LC_TIME "de_DE.UTF-8" and LANG "en_US.UTF-8", dates follow de_DE while
// numbers, if LC_NUMERIC is unset, follow en_US.
std::string localeName(const char* category) {
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        std::string v = env(variable);
        if (!v.empty()) return v;
    }
    return "C";
}

Text EnvironmentPlatform::setting(const Text& application, const Text& section, const Text& key,
                                  const Text& fallback) {
    std::ifstream in(xdgDir("XDG_CONFIG_HOME", ".config") / toUtf8(application) / "settings.ini");
    if (!in) return fallback;
    std::string wantedSection = "[" + toUtf8(section) + "]";
    std::string wantedKey = toUtf8(key);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            // Each header switches the state, so a section may appear in several pieces. The match
            // is exact and case-sensitive: "[ main ]" is not "[main]".
            inSection = t == wantedSection;
            continue;
        }
        // Only the first "=" splits, so "size = 10=2" gives key "size" and value "10=2". The first
        // matching key wins, and an empty value is returned as empty, not as the fallback.
        std::size_t eq = t.find('=');
        if (inSection && eq != std::string::npos && trim(t.substr(0, eq)) == wantedKey)
            return fromUtf8(trim(t.substr(eq + 1)));
    }
    return fallback;
}

Text EnvironmentPlatform::currentDate() { return formatNow(D_FMT, "%Y-%m-%d"); }

Text EnvironmentPlatform::currentTime() { return formatNow(T_FMT, "%H:%M:%S"); }

NumberFormat EnvironmentPlatform::numberFormat() {
    NumberFormat format;
    std::string name = localeName("LC_NUMERIC");
    if (isCLocale(name)) return format;
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
    if (!loc) return format;
    Text radix = fromUtf8(nl_langinfo_l(RADIXCHAR, loc));
    Text thousands = fromUtf8(nl_langinfo_l(THOUSEP, loc));
    freelocale(loc);
    // Sizes are compared after decoding, so a separator of several UTF-8 bytes still counts as one
    // character. An empty or longer one leaves the default.
    if (radix.size() == 1) format.decimalSeparator = radix[0];
    if (thousands.size() == 1) format.thousandsSeparator = thousands[0];
    return format;
}

std::filesystem::path EnvironmentPlatform::executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty())
        throw Failure("cannot find the running executable through /proc/self/exe: " + ec.message());
    return path;
}

std::filesystem::path EnvironmentPlatform::applicationDir() {
    return executablePath().parent_path();
}

std::filesystem::path EnvironmentPlatform::userDataDir() {
    return xdgDir("XDG_CACHE_HOME", ".cache") / "tandrel";
}

}  // namespace tandrel
