// A temporary file of the tool's own, removed when it goes.
#pragma once

#include <string>
#include <string_view>

namespace tandrel::cli {

/// An empty file with a unique name ending in `suffix` in the system's temporary directory,
/// removed when the object goes. A Failure when it cannot be created.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string_view suffix);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace tandrel::cli
