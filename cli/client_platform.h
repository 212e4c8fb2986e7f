// The client backend of `serve`: boxes and window actions as requests to the client.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/json.h"
#include "serve_connection.h"

namespace tandrel::cli {

/// Boxes and script windows handled by the host at the other end of `serve`. A message box is
/// the request "ui/messageBox" {title, text, style}, answered with a button code; an input box
/// "ui/inputBox" {title, prompt}, answered with the typed text; a window action the
/// notification "ui/window" {window, action, value}. An error response, an answer the box
/// cannot take or the end of the input count as Cancel where the box has one, else as its
/// default button (the empty text for an input box), and the notification "ui/defaultAnswer"
/// {id, answer, reason} tells the client. A cancellation of the running request gives the box
/// up with the failure "interrupted".
class ClientPlatform : public EnvironmentPlatform {
public:
    explicit ClientPlatform(ServeConnection& connection) : connection_(connection) {}

    int messageBox(const Text& text, const Text& title, int style) override;
    Text inputBox(const Text& prompt, const Text& title) override;
    std::unique_ptr<ScriptWindow> createWindow(int number) override;

    /// Sends one window action to the client.
    void windowAction(int number, const char* action, std::optional<json::Value> value);

private:
    /// The answer of `request`, or nothing after telling the client that `fallback` is taken.
    std::optional<json::Value> answerOf(const ClientAnswer& request, const json::Value& fallback,
                                        bool (*fits)(const json::Value&, int), int style);

    ServeConnection& connection_;
};

}  // namespace tandrel::cli
