-- Neovim's built-in language client for Tandrel: starts `tandrel lsp` for every source script.
--   require('tandrel').setup()                      -- tandrel on PATH
--   require('tandrel').setup({ cmd = { '/path/to/tandrel', 'lsp' } })
local M = {}

function M.setup(opts)
  opts = opts or {}
  local config = {
    name = 'tandrel',
    cmd = opts.cmd or { 'tandrel', 'lsp' },
    root_dir = opts.root_dir or vim.fn.getcwd(),
  }
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'tandrel',
    callback = function(args)
      if vim.lsp.start then
        vim.lsp.start(config, { bufnr = args.buf })
      else
        -- Neovim 0.7: one client, attached to each buffer in turn.
        M.client = M.client or vim.lsp.start_client(config)
        vim.lsp.buf_attach_client(args.buf, M.client)
      end
    end,
  })
end

return M
