// A locale that writes numbers with a decimal comma, set on the process for the tests that
// check numbers do not follow the process locale.
#pragma once

#include <string>

namespace tandrel::testing {

/// The name of the generated locale.
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";

/// The folder holding the generated locale (LOCPATH for this process and its children). It is
/// compiled with localedef on first use, once per process, and removed when the process ends.
const std::string& decimalCommaLocaleDir();

/// While it lives, every category of the process locale is the decimal-comma locale; the "C"
/// locale is set back when it ends. Fails the test when the locale cannot be made.
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
};

}  // namespace tandrel::testing
