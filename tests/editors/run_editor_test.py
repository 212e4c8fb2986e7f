#!/usr/bin/env python3
"""Runs one editor test on the fixtures of this folder (sample.wccj, sample.wj, sample.scopes).

  run_editor_test.py vim --runtime editors/vim
      Debian's vim, in silent Ex mode, loads the Vim package and checks the syntax groups
      and the file settings (vim_syntax_test.vim).
  run_editor_test.py vim-compiler --runtime editors/vim --tandrel build/tandrel
      Debian's vim runs :make with the compiler file on lsp_sample.wccj and checks the
      quickfix list that tandrel check fills (vim_compiler_test.vim).
  run_editor_test.py vsix --vsix build/editors/tandrel-0.0.1.vsix
      the packaged VS Code extension holds its code, its contributions and its language client.
  run_editor_test.py textmate --grammars editors/vscode/syntaxes --modules DIR
      the TextMate tokenizer from npm (vscode-textmate with vscode-oniguruma, installed into
      DIR by the build) checks the scopes of the grammars (textmate_scopes_test.js).
  run_editor_test.py neovim --runtime editors/vim --tandrel build/tandrel
      Debian's Neovim, headless, drives `tandrel lsp` with its built-in client
      (lsp_neovim_test.lua): a diagnostic, hover, completion and go to definition.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
NPM_PACKAGES = ["vscode-textmate@9.4.0", "vscode-oniguruma@2.0.1"]


def reported(result, editor):
    """Prints the lines the editor's test script wrote; 0 when its last says nothing wrong."""
    if not os.path.exists(result):
        print(editor + " wrote no result")
        return 1
    with open(result) as f:
        lines = f.read().splitlines()
    print("\n".join(lines))
    return 0 if lines and lines[-1].endswith(" 0 wrong") and not lines[-1].startswith("0 ") else 1


def editor_settings(runtime, result, tandrel):
    """The --cmd arguments that give an editor the package and the test's variables."""
    return ["--cmd", "set rtp^=" + os.path.abspath(runtime),
            "--cmd", "filetype plugin on",
            "--cmd", "let g:result = '%s'" % result,
            "--cmd", "let g:fixtures = '%s'" % HERE,
            "--cmd", "let g:tandrel = '%s'" % os.path.abspath(tandrel)]


def run_vim_compiler(runtime, tandrel):
    with tempfile.TemporaryDirectory(prefix="tandrel-vim-") as work:
        result = os.path.join(work, "result.txt")
        env = dict(os.environ, HOME=work, LC_ALL="C.UTF-8")
        subprocess.run(
            ["vim", "-es", "-N", "-u", "NONE", "-i", "NONE"] +
            editor_settings(runtime, result, tandrel) +
            ["-S", os.path.join(HERE, "vim_compiler_test.vim")],
            cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, timeout=120, check=False)
        return reported(result, "vim")


def run_vsix(vsix):
    with zipfile.ZipFile(vsix) as package:
        names = set(package.namelist())
        manifest = json.loads(package.read("extension/package.json"))
        client = json.loads(package.read(
            "extension/node_modules/vscode-languageclient/package.json"))
    contributes = manifest["contributes"]
    checks = [
        ("the extension's code", "extension/extension.js" in names),
        ("the grammars and snippets", {"extension/syntaxes/tandrel.tmLanguage.json",
                                       "extension/snippets/tandrel.json"} <= names),
        ("the language client, as pinned", client["version"] == manifest["dependencies"][
            "vscode-languageclient"]),
        ("the debugger type", [d["type"] for d in contributes["debuggers"]] == ["tandrel"]),
        ("the commands", {c["command"] for c in contributes["commands"]} ==
         {"tandrel.runScript", "tandrel.checkScript"}),
        ("the problem matcher", contributes["problemMatchers"][0]["name"] == "tandrel-check"),
        ("the tool's path setting", "tandrel.path" in contributes["configuration"]["properties"]),
    ]
    wrong = 0
    for title, ok in checks:
        wrong += not ok
        print(("ok   " if ok else "FAIL ") + title)
    print("%d right, %d wrong" % (len(checks) - wrong, wrong))
    return 1 if wrong else 0


def run_vim(runtime):
    with tempfile.TemporaryDirectory(prefix="tandrel-vim-") as work:
        result = os.path.join(work, "result.txt")
        env = dict(os.environ, HOME=work, LC_ALL="C.UTF-8")
        subprocess.run(
            ["vim", "-es", "-N", "-u", "NONE", "-i", "NONE",
             "--cmd", "set encoding=utf-8",
             "--cmd", "set rtp^=" + os.path.abspath(runtime),
             "--cmd", "filetype plugin on", "--cmd", "syntax on",
             "--cmd", "let g:result = '%s'" % result,
             "--cmd", "let g:fixtures = '%s'" % HERE,
             "-S", os.path.join(HERE, "vim_syntax_test.vim")],
            env=env, stdin=subprocess.DEVNULL, timeout=120, check=False)
        return reported(result, "vim")


def run_neovim(runtime, tandrel):
    with tempfile.TemporaryDirectory(prefix="tandrel-nvim-") as work:
        result = os.path.join(work, "result.txt")
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=work, XDG_DATA_HOME=work,
                   XDG_STATE_HOME=work, XDG_CACHE_HOME=work, LC_ALL="C.UTF-8")
        # Its own process group, so that the server it starts goes with it however it ends.
        nvim = subprocess.Popen(
            ["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n"] +
            editor_settings(runtime, result, tandrel) +
            ["-c", "luafile " + os.path.join(HERE, "lsp_neovim_test.lua")],
            cwd=HERE, env=env, stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            nvim.wait(timeout=120)
        except subprocess.TimeoutExpired:
            print("neovim did not finish")
        finally:
            try:
                os.killpg(nvim.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            nvim.wait()
        return reported(result, "neovim")


def run_textmate(grammars, modules):
    if not all(os.path.isdir(os.path.join(modules, "node_modules", p.rsplit("@", 1)[0]))
               for p in NPM_PACKAGES):
        os.makedirs(modules, exist_ok=True)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--no-save", "--prefix", modules]
                       + NPM_PACKAGES, check=True, stdin=subprocess.DEVNULL, timeout=600)
    return subprocess.run(["node", os.path.join(HERE, "textmate_scopes_test.js"),
                           os.path.join(modules, "node_modules"), os.path.abspath(grammars), HERE],
                          check=False).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("editor", choices=["vim", "vim-compiler", "textmate", "neovim", "vsix"])
    parser.add_argument("--runtime")
    parser.add_argument("--grammars")
    parser.add_argument("--modules")
    parser.add_argument("--tandrel")
    parser.add_argument("--vsix")
    args = parser.parse_args()
    if args.editor == "vim":
        return run_vim(args.runtime)
    if args.editor == "vim-compiler":
        return run_vim_compiler(args.runtime, args.tandrel)
    if args.editor == "vsix":
        return run_vsix(args.vsix)
    if args.editor == "neovim":
        return run_neovim(args.runtime, args.tandrel)
    return run_textmate(args.grammars, args.modules)


if __name__ == "__main__":
    sys.exit(main())
