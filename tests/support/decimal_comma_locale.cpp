// Generates a decimal-comma locale with localedef in a scratch folder and sets it on the process.
#include "decimal_comma_locale.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

namespace tandrel::testing {
namespace {

namespace fs = std::filesystem;

/// The scratch folder of the locale, removed when the process ends.
struct LocaleFolder {
    fs::path path = fs::temp_directory_path() / ("tandrel-locale-" + std::to_string(getpid()));
    LocaleFolder() {
        fs::create_directories(path);
        std::string command = "localedef -c -i de_DE -f UTF-8 '" +
                              (path / kDecimalCommaLocale).string() + "' >/dev/null 2>&1";
        // localedef exits 1 for warnings about the source; the compiled files are what count.
        (void)std::system(command.c_str());
    }
    ~LocaleFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& decimalCommaLocaleDir() {
    static const LocaleFolder folder;
    static const std::string path = folder.path.string();
    return path;
}

DecimalCommaLocale::DecimalCommaLocale() {
    setenv("LOCPATH", decimalCommaLocaleDir().c_str(), 1);
    EXPECT_NE(std::setlocale(LC_ALL, kDecimalCommaLocale), nullptr)
        << "cannot make the locale " << kDecimalCommaLocale << " with localedef (Debian package "
        << "locales) in " << decimalCommaLocaleDir();
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
}

DecimalCommaLocale::~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace tandrel::testing
