" Filetype plugin for Tandrel compiled scripts: the same file settings as source scripts.
runtime! ftplugin/tandrel.vim
