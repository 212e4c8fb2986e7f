// Wildcard matching of file names and the listing of the files a path names.
#include "lib/file_pattern.h"

#include <system_error>

#include "core/text_convert.h"
#include "tandrel/failure.h"

namespace tandrel {

bool matchesNamePattern(std::u16string_view name, std::u16string_view pattern) {
    // Greedy matching that backtracks to the latest "*": linear in practice, quadratic at worst.
    std::size_t n = 0, p = 0;
    std::size_t starPattern = std::u16string_view::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (starPattern != std::u16string_view::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

namespace {

bool isOrdinaryFile(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    // Follows a link: a link to an ordinary file counts, a link to a folder does not.
    return entry.is_regular_file(error) && !error;
}

[[noreturn]] void failListing(const std::filesystem::path& dir, const std::error_code& error) {
    throw Failure("Path/File access error: cannot list '" + dir.string() + "': " + error.message());
}

}  // namespace

std::vector<std::filesystem::path> findMatchingFiles(const Text& path) {
    std::size_t slash = path.rfind(u'/');
    Text pattern = slash == Text::npos ? path : path.substr(slash + 1);
    std::filesystem::path dir =
        slash == Text::npos ? std::filesystem::path(".") : toPath(path.substr(0, slash + 1));
    std::vector<std::filesystem::path> files;
    if (pattern.empty()) return files;
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return files;
        failListing(dir, error);
    }
    while (it != std::filesystem::directory_iterator()) {
        Text name = fromPath(it->path().filename());
        if (!name.empty() && name[0] != u'.' && matchesNamePattern(name, pattern) &&
            isOrdinaryFile(*it))
            files.push_back(it->path());
        it.increment(error);
        if (error) failListing(dir, error);
    }
    return files;
}

}  // namespace tandrel
