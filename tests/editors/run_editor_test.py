#!/usr/bin/env python3
"""Runs one editor test on the fixtures of this folder (sample.wccj, sample.wj, sample.scopes).

  run_editor_test.py vim --runtime editors/vim
      Debian's vim, in silent Ex mode, loads the Vim package and checks the syntax groups
      and the file settings (vim_syntax_test.vim).
  run_editor_test.py textmate --grammars editors/vscode/syntaxes --modules DIR
      the TextMate tokenizer from npm (vscode-textmate with vscode-oniguruma, installed into
      DIR by the build) checks the scopes of the grammars (textmate_scopes_test.js).
  run_editor_test.py neovim --runtime editors/vim --tandrel build/tandrel
      Debian's Neovim, headless, drives `tandrel lsp` with its built-in client
      (lsp_neovim_test.lua): a diagnostic, hover, completion and go to definition.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile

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
            ["nvim", "--headless", "-u", "NONE", "-i", "NONE", "-n",
             "--cmd", "set rtp^=" + os.path.abspath(runtime),
             "--cmd", "filetype plugin on",
             "--cmd", "let g:result = '%s'" % result,
             "--cmd", "let g:fixtures = '%s'" % HERE,
             "--cmd", "let g:tandrel = '%s'" % os.path.abspath(tandrel),
             "-c", "luafile " + os.path.join(HERE, "lsp_neovim_test.lua")],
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
    parser.add_argument("editor", choices=["vim", "textmate", "neovim"])
    parser.add_argument("--runtime")
    parser.add_argument("--grammars")
    parser.add_argument("--modules")
    parser.add_argument("--tandrel")
    args = parser.parse_args()
    if args.editor == "vim":
        return run_vim(args.runtime)
    if args.editor == "neovim":
        return run_neovim(args.runtime, args.tandrel)
    return run_textmate(args.grammars, args.modules)


if __name__ == "__main__":
    sys.exit(main())
