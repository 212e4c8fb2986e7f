" Filetype detection for Tandrel source scripts (.wccj) and compiled scripts (.wj).
autocmd BufNewFile,BufRead *.wccj setfiletype tandrel
autocmd BufNewFile,BufRead *.wj setfiletype tandrel_compiled

" Script files are Windows-1252 text: read them as such whatever 'fileencodings' holds
" (a global option, so it is set for the read only and put back afterwards).
autocmd BufReadPre *.wccj,*.wj let s:tandrel_fencs = &fileencodings | set fileencodings=cp1252
autocmd BufReadPost *.wccj,*.wj
      \ if exists('s:tandrel_fencs') | let &fileencodings = s:tandrel_fencs | unlet s:tandrel_fencs | endif
