#!/usr/bin/env python3
"""Runs one editor test on the fixtures of this folder (sample.wccj, sample.wj, sample.scopes).

  run_editor_test.py vim --runtime editors/vim
      Debian's vim, in silent Ex mode, loads the Vim package and checks the syntax groups
      and the file settings (vim_syntax_test.vim).
  run_editor_test.py textmate --grammars editors/vscode/syntaxes --modules DIR
      the TextMate tokenizer from npm (vscode-textmate with vscode-oniguruma, installed into
      DIR on first use) checks the scopes of the grammars (textmate_scopes_test.js).
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NPM_PACKAGES = ["vscode-textmate@9.4.0", "vscode-oniguruma@2.0.1"]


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
        if not os.path.exists(result):
            print("vim wrote no result")
            return 1
        with open(result) as f:
            lines = f.read().splitlines()
    print("\n".join(lines))
    return 0 if lines and lines[-1].endswith(" 0 wrong") and not lines[-1].startswith("0 ") else 1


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
    parser.add_argument("editor", choices=["vim", "textmate"])
    parser.add_argument("--runtime")
    parser.add_argument("--grammars")
    parser.add_argument("--modules")
    args = parser.parse_args()
    if args.editor == "vim":
        return run_vim(args.runtime)
    return run_textmate(args.grammars, args.modules)


if __name__ == "__main__":
    sys.exit(main())
