// The Tandrel extension: the language client of `tandrel lsp`, the debug adapter `tandrel dap`,
// and the commands Run Script and Check Script, all through the tool named by tandrel.path.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function tool() {
  return vscode.workspace.getConfiguration('tandrel').get('path') || 'tandrel';
}

function quoted(text) {
  return "'" + text.replace(/'/g, "'\\''") + "'";
}

/// Runs `tandrel ARGS FILE` on the active script in a task, its output matched by `matcher`.
async function runOnActiveScript(name, args, matchers) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'tandrel') {
    vscode.window.showWarningMessage('Open a Tandrel source script (.wccj) first.');
    return;
  }
  await editor.document.save();
  const file = editor.document.uri.fsPath;
  const command = [tool(), ...args, file].map(quoted).join(' ');
  const task = new vscode.Task({ type: 'shell', tandrel: name }, vscode.TaskScope.Workspace, name,
    'tandrel', new vscode.ShellExecution(command), matchers);
  await vscode.tasks.executeTask(task);
}

function activate(context) {
  client = new LanguageClient('tandrel', 'Tandrel',
    { command: tool(), args: ['lsp'] },
    { documentSelector: [{ scheme: 'file', language: 'tandrel' }] });
  client.start();
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('tandrel', {
      createDebugAdapterDescriptor: () => new vscode.DebugAdapterExecutable(tool(), ['dap']),
    }),
    vscode.commands.registerCommand('tandrel.runScript', () =>
      runOnActiveScript('Run Script', ['run'], [])),
    vscode.commands.registerCommand('tandrel.checkScript', () =>
      runOnActiveScript('Check Script', ['check'], ['$tandrel-check'])));
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
