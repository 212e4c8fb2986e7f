-- Drives `tandrel lsp` through Neovim's built-in client with the Neovim setup of
-- editors/vim/lua/tandrel.lua, on lsp_sample.wccj; writes one line per check to g:result.
local lines = {}
local wrong = 0
local function check(name, ok, detail)
  if not ok then wrong = wrong + 1 end
  table.insert(lines, (ok and 'ok   ' or 'FAIL ') .. name .. (ok and '' or (': ' .. vim.inspect(detail))))
end

local timeout = 10000
require('tandrel').setup({ cmd = { vim.g.tandrel, 'lsp' } })
vim.cmd('edit ' .. vim.fn.fnameescape(vim.g.fixtures .. '/lsp_sample.wccj'))
local buf = vim.api.nvim_get_current_buf()

-- The typo 'cuont' on line 5 (index 4), after two spaces and "System.messagebox(".
vim.wait(timeout, function() return #vim.diagnostic.get(buf) > 0 end, 20)
local diagnostic = vim.diagnostic.get(buf)[1]
check('diagnostic at the typo', diagnostic and diagnostic.lnum == 4 and diagnostic.col == 20
  and diagnostic.end_col == 25 and diagnostic.message:find("did you mean 'count'", 1, true),
  diagnostic)

local function request(method, line, col, extra)
  vim.api.nvim_win_set_cursor(0, { line, col })
  local params = vim.lsp.util.make_position_params()
  for k, v in pairs(extra or {}) do params[k] = v end
  local answers = vim.lsp.buf_request_sync(buf, method, params, timeout) or {}
  for _, answer in pairs(answers) do return answer.result end
end

-- Line 8: x$ = String.mid("abc", 1, 2); "mid" begins at byte 12.
local hover = request('textDocument/hover', 8, 13)
local text = hover and hover.contents and hover.contents.value or ''
check('hover shows the signature', text:find('String.mid(text, start, length)', 1, true)
  and text:find('Takes 3 arguments', 1, true), hover)

local completion = request('textDocument/completion', 8, 12)
local labels = {}
for _, item in ipairs(completion and (completion.items or completion) or {}) do
  labels[item.label] = item.insertText
end
check('completion after String. lists mid', labels['mid'] ~= nil, labels)

-- Go to definition from "count" on line 6 jumps to the declare line.
vim.api.nvim_win_set_cursor(0, { 6, 3 })
vim.lsp.buf.definition()
vim.wait(timeout, function() return vim.api.nvim_win_get_cursor(0)[1] == 1 end, 20)
local cursor = vim.api.nvim_win_get_cursor(0)
check('definition jumps to the declare line', cursor[1] == 1 and cursor[2] == 8, cursor)

table.insert(lines, (#lines - wrong) .. ' right, ' .. wrong .. ' wrong')
vim.fn.writefile(lines, vim.g.result)
vim.cmd('qa!')
