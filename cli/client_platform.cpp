// Boxes answered and windows shown by the host at the other end of `serve`.
#include "client_platform.h"

#include <algorithm>
#include <cmath>

#include "platform/message_box_rules.h"
#include "tandrel/failure.h"

namespace tandrel::cli {
namespace {

// Carries a script's boxes and windows to the client as JSON-RPC messages. A box is a request:
// `ask` returns the client's answer, answerOf checks it, and a default stands in when it cannot be
// used. A window is a one-way stream of notifications, which ClientWindow sends through
// windowAction under its number, beginning with "create" on construction. Each window keeps a
// reference to its ClientPlatform, so the platform must outlive it.
class ClientWindow : public ScriptWindow {
public:
    ClientWindow(ClientPlatform& platform, int number) : platform_(platform), number_(number) {
        platform_.windowAction(number_, "create", std::nullopt);
    }

    void show() override { platform_.windowAction(number_, "show", std::nullopt); }
    void hide() override { platform_.windowAction(number_, "hide", std::nullopt); }
    void setCaption(const Text& caption) override {
        platform_.windowAction(number_, "caption", toUtf8(caption));
    }
    void setWidth(double twips) override { platform_.windowAction(number_, "width", twips); }
    void setHeight(double twips) override { platform_.windowAction(number_, "height", twips); }
    void printLine(const Text& line) override {
        platform_.windowAction(number_, "print", toUtf8(line));
    }
    // Only the name is sent; the two integers do not reach the client.
    void addTextBox(const Text& name, int, int) override {
        platform_.windowAction(number_, "control", toUtf8(name));
    }

private:
    ClientPlatform& platform_;
    int number_;
};

// A button code of the box's set.
bool isButtonOf(const json::Value& answer, int style) {
    // Compared as a double, before any conversion: 1.5 equals no button code and is refused rather
    // than cut down to 1.
    std::optional<double> code = answer.number() ? answer.number()->value() : std::nullopt;
    if (!code) return false;
    auto buttons = decodeStyle(style).buttons;
    return std::find(buttons.begin(), buttons.end(), *code) != buttons.end();
}

bool isText(const json::Value& answer, int) { return answer.string() != nullptr; }

}  // namespace

// Gives the client's value only when `fits` accepts it. An empty result means the client has been
// told that `fallback` was used, and the caller must then use that same value itself. A cancelled
// request throws instead, so no default is reported for it.
std::optional<json::Value> ClientPlatform::answerOf(const ClientAnswer& request,
                                                    const json::Value& fallback,
                                                    bool (*fits)(const json::Value&, int),
                                                    int style) {
    const char* reason = nullptr;
    switch (request.kind) {
        case ClientAnswer::cancelled: throw Failure("interrupted");
        case ClientAnswer::result:
            if (fits(request.value, style)) return request.value;
            reason = "the answer does not fit the box";
            break;
        case ClientAnswer::error: reason = "the client answered with an error"; break;
        case ClientAnswer::inputEnded: reason = "the input ended"; break;
    }
    // A notification, as it has no "id" member of its own; the one inside "params" names the
    // request that was answered by default.
    connection_.send(json::Object{
        {"jsonrpc", "2.0"},
        {"method", "ui/defaultAnswer"},
        {"params", json::Object{{"id", request.id}, {"answer", fallback}, {"reason", reason}}}});
    return std::nullopt;
}

int ClientPlatform::messageBox(const Text& text, const Text& title, int style) {
    MessageBoxStyle box = decodeStyle(style);
    bool hasCancel =
        std::find(box.buttons.begin(), box.buttons.end(), kCancel) != box.buttons.end();
    // Cancel wins over the box's own default button, so a box with OK and Cancel whose default is
    // OK still falls back to kCancel.
    int fallback = hasCancel ? kCancel : box.defaultCode();
    ClientAnswer answer = connection_.ask(
        "ui/messageBox",
        json::Object{{"title", toUtf8(title)}, {"text", toUtf8(text)}, {"style", style}});
    auto code = answerOf(answer, fallback, isButtonOf, style);
    // Both dereferences rely on isButtonOf, which accepts only a number that has a value.
    return code ? static_cast<int>(*code->number()->value()) : fallback;
}

Text ClientPlatform::inputBox(const Text& prompt, const Text& title) {
    ClientAnswer answer = connection_.ask(
        "ui/inputBox", json::Object{{"title", toUtf8(title)}, {"prompt", toUtf8(prompt)}});
    auto text = answerOf(answer, "", isText, 0);
    // An empty text may be the client's own answer or the fallback; the script gets the same
    // result for both.
    return text ? fromUtf8(*text->string()) : Text();
}

std::unique_ptr<ScriptWindow> ClientPlatform::createWindow(int number) {
    return std::make_unique<ClientWindow>(*this, number);
}

void ClientPlatform::windowAction(int number, const char* action,
                                  std::optional<json::Value> value) {
    json::Object params{{"window", number}, {"action", action}};
    // Actions without a value, such as "show", leave the member out instead of sending a null.
    if (value) params.emplace_back("value", *value);
    connection_.send(
        json::Object{{"jsonrpc", "2.0"}, {"method", "ui/window"}, {"params", std::move(params)}});
}

}  // namespace tandrel::cli
