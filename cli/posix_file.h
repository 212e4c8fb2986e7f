// Small helpers over POSIX file descriptors.
#pragma once

#include <string_view>

namespace tandrel::cli {

/// Writes all of `bytes` to `fd`, going on after interrupted or partial writes; false on an
/// error (errno tells which).
bool writeAll(int fd, std::string_view bytes);

}  // namespace tandrel::cli
