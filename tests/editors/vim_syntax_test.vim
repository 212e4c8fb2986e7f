" Opens the editor fixtures with the Tandrel Vim package and checks the syntax groups and the
" file settings; writes its findings to the file named by g:result and quits.
let s:fixtures = g:fixtures
let s:failures = []
let s:checked = 0

function! s:GroupAt(line, col) abort
  return synIDattr(synID(a:line, a:col, 1), 'name')
endfunction

for s:row in readfile(s:fixtures . '/sample.scopes')
  if s:row ==# '' || s:row[0] ==# '#'
    continue
  endif
  let [s:file, s:line, s:token, s:scope, s:group] = split(s:row, '\t', 1)
  if s:group ==# '-'
    continue
  endif
  " Re-reading the shown file would leave stale syntax state behind, so each file is opened once.
  if fnamemodify(bufname('%'), ':t') !=# s:file
    execute 'silent edit ' . fnameescape(s:fixtures . '/' . s:file)
  endif
  let s:start = stridx(getline(str2nr(s:line)), s:token)
  if s:start < 0
    call add(s:failures, s:file . ':' . s:line . ': token "' . s:token . '" not on the line')
    continue
  endif
  let s:checked += 1
  let s:want = s:group ==# '(none)' ? '' : s:group
  for s:col in [s:start + 1, s:start + len(s:token)]
    let s:got = s:GroupAt(str2nr(s:line), s:col)
    if s:got !=# s:want
      call add(s:failures, printf('%s:%s: "%s" byte %d: expected %s, got %s',
            \ s:file, s:line, s:token, s:col, s:group, s:got ==# '' ? '(none)' : s:got))
      break
    endif
  endfor
endfor

" Both file types write CR LF and Windows-1252.
for s:file in ['sample.wccj', 'sample.wj']
  execute 'silent edit ' . fnameescape(s:fixtures . '/' . s:file)
  let s:settings = [&filetype, &fileformat, &fileencoding]
  let s:want = [s:file =~# 'wccj$' ? 'tandrel' : 'tandrel_compiled', 'dos', 'cp1252']
  if s:settings !=# s:want
    call add(s:failures, s:file . ': filetype, fileformat, fileencoding ' . string(s:settings)
          \ . ', expected ' . string(s:want))
  endif
endfor

call writefile(s:failures + [s:checked . ' tokens checked, ' . len(s:failures) . ' wrong'], g:result)
qall!
