" Vim syntax file for Tandrel source scripts (.wccj).
scriptencoding utf-8
if exists('b:current_syntax')
  finish
endif

" Keywords are lower case; "If" or "SE" are plain words to the precompiler.
syntax case match

" Block words, English and Portuguese.
syntax keyword tandrelBlock if else endif while loop se senão fimse enquanto
syntax keyword tandrelKeyword then exit
syntax keyword tandrelLogic and or not xor
syntax keyword tandrelBoolean true false

" Declarations, constants and includes stand at the start of a line.
syntax match tandrelDeclare /^\s*\zsdeclare\ze\s/
syntax match tandrelConstantLine /^\s*constant\s.*$/
      \ contains=tandrelConstantName,tandrelConstantKeyword,tandrelString,tandrelNumber,tandrelOperator
syntax match tandrelConstantName /[^=,[:space:]][^=,]*\ze=/ contained
syntax match tandrelConstantKeyword /constant/ contained
syntax match tandrelInclude /^\s*\zs#include\ze\s/
" By convention constants are written in capitals; the precompiler replaces them as whole words.
syntax match tandrelConstantUse /\<[A-Z][A-Z0-9_]\+\>/

" Object aliases: NAME >> Form.
syntax match tandrelAliasName /^\s*\zs\h\w*\ze\s\+>>\s/
syntax match tandrelAliasKind /\%(>>\s\+\)\@<=\h\w*/
syntax match tandrelOperator />>/

" Variables carry their type character: $ text, % number, @ boolean.
syntax match tandrelTextVar /\<\h\w*\$/
syntax match tandrelNumberVar /\<\h\w*%/
syntax match tandrelBoolVar /\<\h\w*@/

syntax match tandrelNumber /\<\d\+\%(\.\d*\)\=\|\.\d\+/

" Library calls and properties are named by their library prefix.
syntax match tandrelLibrary /\<\%(System\|Numeric\|String\|Form\|Printer\|Application\|Database\|Recordset\)\./
      \ nextgroup=tandrelProperty,tandrelFunction,tandrelInstance
" The name after the prefix is a function when a parenthesis follows, else a property.
syntax match tandrelProperty /[A-Za-z0-9_.]*/ contained
syntax match tandrelFunction /\h[A-Za-z0-9_]*\ze\s*(/ contained

syntax match tandrelOperator /==\|!=\|<=\|>=\|:=\|<<\|++\|--\|[-+*/\\|^!<>=&~]/

" Comments. A block comment runs from "<!--" to the next line that holds "-->", and that
" whole line is dropped too; a "-->" on the opening line does not close it.
syntax region tandrelString start=/"/ end=/"\|$/ oneline
syntax match tandrelComment +//.*$+ contains=@Spell
syntax region tandrelBlockComment start=/<!--.*$/ end=/-->.*$/ contains=@Spell

highlight default link tandrelBlock Conditional
highlight default link tandrelKeyword Keyword
highlight default link tandrelLogic Operator
highlight default link tandrelBoolean Boolean
highlight default link tandrelDeclare StorageClass
highlight default link tandrelConstantKeyword StorageClass
highlight default link tandrelConstantName Constant
highlight default link tandrelConstantUse Constant
highlight default link tandrelInclude Include
highlight default link tandrelAliasName Identifier
highlight default link tandrelAliasKind Type
highlight default link tandrelProperty Identifier
highlight default link tandrelTextVar Identifier
highlight default link tandrelNumberVar Identifier
highlight default link tandrelBoolVar Identifier
highlight default link tandrelNumber Number
highlight default link tandrelLibrary Type
highlight default link tandrelFunction Function
highlight default link tandrelOperator Operator
highlight default link tandrelString String
highlight default link tandrelComment Comment
highlight default link tandrelBlockComment Comment

let b:current_syntax = 'tandrel'
