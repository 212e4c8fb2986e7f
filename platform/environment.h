// What every backend reads from the machine: locations, the settings file, locale and clock.
#pragma once

#include <filesystem>

#include "tandrel/platform.h"

namespace tandrel {

/// The non-visual half of a platform, shared by the headless, terminal and desktop backends.
class EnvironmentPlatform : public Platform {
public:
    /// The settings store: `$XDG_CONFIG_HOME/<application>/settings.ini` (`~/.config` when
    /// unset), with `[section]` headers and `key=value` lines.
    Text setting(const Text& application, const Text& section, const Text& key,
                 const Text& fallback) override;
    /// The date and time in the formats of LC_ALL, LC_TIME or LANG; the C locale gives
    /// "YYYY-MM-DD" and "HH:MM:SS".
    Text currentDate() override;
    Text currentTime() override;
    /// From LC_ALL, LC_NUMERIC or LANG; the C locale gives "." and no grouping.
    NumberFormat numberFormat() override;
    /// The directory of /proc/self/exe.
    std::filesystem::path applicationDir() override;
    /// /proc/self/exe resolved; a Failure when the system cannot tell it.
    std::filesystem::path executablePath() override;
    /// `$XDG_CACHE_HOME/tandrel` (`~/.cache/tandrel` when unset).
    std::filesystem::path userDataDir() override;
};

/// The first non-empty of the environment variables LC_ALL, `category` and LANG ("C" if none).
std::string localeName(const char* category);

}  // namespace tandrel
