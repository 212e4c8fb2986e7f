// The line editor of the repl, the plugin tandrel-line-editor.so over libedit, which the tool
// loads only when a repl reads from a terminal, so that no other command loads libedit and the
// libraries it brings in.
#pragma once

/// The name of the plugin's file, found among the companion files.
constexpr const char* kLineEditorPluginFile = "tandrel-line-editor.so";
/// The name of the function that gives the plugin's editor.
constexpr const char* kLineEditorFunction = "tandrel_line_editor";

/// Line editing with a history kept for the session.
struct LineEditor {
    /// Readies the editor: an empty history, and SIGINT left to the program's own handler.
    void (*start)();
    /// One line typed at the terminal after `prompt`, without its end; null at the end of the
    /// input. Give it back with `release`.
    char* (*readLine)(const char* prompt);
    /// Frees a line that `readLine` gave.
    void (*release)(char* line);
    /// Keeps `line` in the history, where Up and Down find it.
    void (*remember)(const char* line);
};

/// The plugin's editor, which lives as long as the plugin.
extern "C" const LineEditor* tandrel_line_editor();
using LineEditorFunction = const LineEditor* (*)();
