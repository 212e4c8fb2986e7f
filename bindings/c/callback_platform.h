// The platform of an engine made through the C interface: the host's callbacks, and the
// headless backend for every callback the host left out.
#pragma once

#include <memory>
#include <string>

#include "platform/headless_platform.h"
#include "tandrel/tandrel.h"

struct tandrel_reply {
    std::string text;
};

namespace tandrel {

/// Hands each platform call to the host's callback, or to a headless backend made on first use.
class CallbackPlatform : public Platform {
public:
    explicit CallbackPlatform(const tandrel_platform& callbacks) : callbacks_(callbacks) {}

    int messageBox(const Text& text, const Text& title, int style) override;
    Text inputBox(const Text& prompt, const Text& title) override;
    std::unique_ptr<ScriptWindow> createWindow(int number) override;
    Text setting(const Text& application, const Text& section, const Text& key,
                 const Text& fallback) override;
    Text currentDate() override;
    Text currentTime() override;
    NumberFormat numberFormat() override;
    std::filesystem::path applicationDir() override;
    std::filesystem::path executablePath() override;
    std::filesystem::path userDataDir() override;

private:
    HeadlessPlatform& headless();
    /// The text a callback of no arguments answers through its reply.
    Text answer(void (*callback)(void*, tandrel_reply*));

    tandrel_platform callbacks_;
    std::unique_ptr<HeadlessPlatform> headless_;
};

}  // namespace tandrel
