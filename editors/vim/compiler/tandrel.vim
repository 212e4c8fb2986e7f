" Vim compiler file for Tandrel source scripts: :make runs `tandrel check` on the current file
" and its findings (FILE:LINE:COLUMN: warning|error|note: TEXT [NAME]) fill the quickfix list.
" The tool is g:tandrel_command when set, else tandrel on PATH.
if exists('current_compiler')
  finish
endif
let current_compiler = 'tandrel'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

execute 'CompilerSet makeprg=' . escape(get(g:, 'tandrel_command', 'tandrel'), ' \|"') . '\ check\ %:S'
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
                       \%f:%l:%c:\ %tarning:\ %m,
                       \%f:%l:%c:\ %tote:\ %m,
                       \%f:\ %trror:\ %m,
                       \%f:\ %tote:\ %m,
                       \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
