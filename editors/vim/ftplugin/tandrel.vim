" Filetype plugin for Tandrel source scripts: CR LF line ends, Windows-1252, comment forms.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" A script saved with LF line ends alone reads as one long line, so files are written with
" CR LF; the engine reads every byte as one Windows-1252 character.
setlocal fileformat=dos
setlocal fileencoding=cp1252
setlocal comments=://
setlocal commentstring=//\ %s

let b:undo_ftplugin = 'setlocal fileformat< fileencoding< comments< commentstring<'
