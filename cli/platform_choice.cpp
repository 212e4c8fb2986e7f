// Choice of the platform backend from --ui or TANDREL_UI.
#include "commands.h"
#include "headless_platform.h"

namespace tandrel::cli {

std::unique_ptr<Platform> makePlatform(const std::string& ui) {
    if (ui.empty() || ui == "headless") return std::make_unique<HeadlessPlatform>();
    return nullptr;
}

}  // namespace tandrel::cli
