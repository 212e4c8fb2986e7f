// Tokenizes the editor fixtures with the TextMate grammars and checks the scopes of sample.scopes.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, grammarDir, fixtureDir] = process.argv.slice(2);
const vsctm = require(path.join(modules, 'vscode-textmate'));
const oniguruma = require(path.join(modules, 'vscode-oniguruma'));

const grammarFiles = {
  'source.tandrel': 'tandrel.tmLanguage.json',
  'source.tandrel.compiled': 'tandrel-compiled.tmLanguage.json',
};
const grammarOfFile = { '.wccj': 'source.tandrel', '.wj': 'source.tandrel.compiled' };

// Windows-1252 differs from Latin-1 in 0x80-0x9F only (Node's decoder treats it as Latin-1).
const cp1252High = [
  0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
  0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
];
function decodeWindows1252(bytes) {
  let text = '';
  for (const b of bytes) text += String.fromCharCode(b >= 0x80 && b < 0xa0 ? cp1252High[b - 0x80] : b);
  return text;
}

async function main() {
  const wasm = fs.readFileSync(path.join(modules, 'vscode-oniguruma', 'release', 'onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scopeName) => {
      const file = grammarFiles[scopeName];
      if (!file) return null;
      const text = fs.readFileSync(path.join(grammarDir, file), 'utf8');
      return vsctm.parseRawGrammar(text, file);
    },
  });

  // Each fixture is tokenized line by line, as an editor does, from its Windows-1252 bytes.
  const tokensOf = {};
  const linesOf = {};
  async function tokenize(file) {
    if (tokensOf[file]) return;
    const grammar = await registry.loadGrammar(grammarOfFile[path.extname(file)]);
    const bytes = fs.readFileSync(path.join(fixtureDir, file));
    const text = decodeWindows1252(bytes);
    const lines = text.split('\r\n');
    let state = vsctm.INITIAL;
    tokensOf[file] = lines.map((line) => {
      const result = grammar.tokenizeLine(line, state);
      state = result.ruleStack;
      return result.tokens;
    });
    linesOf[file] = lines;
  }

  const failures = [];
  let checked = 0;
  const table = fs.readFileSync(path.join(fixtureDir, 'sample.scopes'), 'utf8').split('\n');
  for (const row of table) {
    if (row === '' || row.startsWith('#')) continue;
    const [file, lineNo, token, scope] = row.split('\t');
    if (scope === '-') continue;
    await tokenize(file);
    const line = linesOf[file][Number(lineNo) - 1];
    const start = line === undefined ? -1 : line.indexOf(token);
    if (start < 0) {
      failures.push(`${file}:${lineNo}: token ${JSON.stringify(token)} not on the line`);
      continue;
    }
    checked++;
    for (let i = start; i < start + token.length; i++) {
      const t = tokensOf[file][Number(lineNo) - 1].find((t) => t.startIndex <= i && i < t.endIndex);
      const scopes = t ? t.scopes.slice(1) : [];
      const ok = scope === '(none)' ? scopes.length === 0 : scopes.includes(scope);
      if (!ok) {
        failures.push(`${file}:${lineNo}: ${JSON.stringify(token)} column ${i + 1}: ` +
                      `expected ${scope}, got [${scopes.join(' ')}]`);
        break;
      }
    }
  }
  for (const f of failures) console.log(f);
  console.log(`${checked} tokens checked, ${failures.length} wrong`);
  process.exit(failures.length === 0 && checked > 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
