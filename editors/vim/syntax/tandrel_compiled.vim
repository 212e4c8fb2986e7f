" Vim syntax file for Tandrel compiled scripts (.wj): source syntax plus the format's markers.
scriptencoding utf-8
if exists('b:current_syntax')
  finish
endif

runtime! syntax/tandrel.vim
unlet! b:current_syntax

" Block numbers after if, else, endif, while and loop: if‹1›.
syntax match tandrelBlockNumber /‹-\=\d\+›/
" Call markers ƒN£, property markers ®N©, instance markers ¢N¤, the argument separator.
syntax match tandrelCallMarker /ƒ\d\+£/
syntax match tandrelPropertyMarker /®\d\+©/
syntax match tandrelInstance /¢\d\+¤/ contained nextgroup=tandrelInstanceDot
syntax match tandrelInstanceDot /\./ contained nextgroup=tandrelProperty,tandrelFunction
syntax match tandrelArgSeparator /æ,Ø/

highlight default link tandrelBlockNumber Label
highlight default link tandrelCallMarker Delimiter
highlight default link tandrelPropertyMarker Delimiter
highlight default link tandrelInstance Special
highlight default link tandrelInstanceDot Type
highlight default link tandrelArgSeparator Delimiter

let b:current_syntax = 'tandrel_compiled'
