" Runs :make with the Tandrel compiler file on lsp_sample.wccj and checks the quickfix list
" that `tandrel check` fills; writes its findings to the file named by g:result and quits.
let s:failures = []
let g:tandrel_command = g:tandrel
execute 'silent edit ' . fnameescape(g:fixtures . '/lsp_sample.wccj')
compiler tandrel
silent make!
let s:list = filter(getqflist(), 'v:val.valid')
let s:first = get(s:list, 0, {})
if len(s:list) != 1
  call add(s:failures, 'want 1 quickfix entry, got ' . string(getqflist()))
elseif fnamemodify(bufname(s:first.bufnr), ':t') !=# 'lsp_sample.wccj' || s:first.lnum != 5
      \ || s:first.col != 21 || s:first.type !=# 'w' || s:first.text !~# 'did you mean .count.'
  call add(s:failures, 'wrong entry: ' . string(s:first))
endif
let s:lines = ['checked :make with the compiler file'] + s:failures
call add(s:lines, (s:failures == [] ? '1 right, 0 wrong' : '0 right, 1 wrong'))
call writefile(s:lines, g:result)
qa!
