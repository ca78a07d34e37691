// Makes the page: one index.html that holds everything it needs, so that it
// opens from a file: address as well as from any static host.
//
//   node web/build.mjs ENGINE.js ENGINE.wasm EXAMPLES_DIR OUT_DIR
//
// A file: page can load neither a module nor a worker script from a file,
// so the modules of web/src are inlined: each is put after the modules it
// imports, without its import lines and export words, into one module
// script (the page) and one text the page starts its worker from (the
// engine, its wasm gzipped in base64, and the worker's modules).  The
// modules' top-level names therefore differ from each other's.
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, basename } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, 'src');
const [engine_js, engine_wasm, examples_dir, out_dir] = process.argv.slice(2);
if (out_dir === undefined) {
  console.error('usage: node web/build.mjs ENGINE.js ENGINE.wasm EXAMPLES_DIR OUT_DIR');
  process.exit(2);
}

// The module `name` and, before it, those it imports, each once.
function bundle(names, seen = new Set()) {
  let text = '';
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    const source = readFileSync(join(src, name), 'utf8');
    const imports = [...source.matchAll(/^import .* from '\.\/([a-z_]+\.js)';$/gm)].map((m) => m[1]);
    text += bundle(imports, seen);
    text += `// ---- ${name}\n`;
    text += source.replace(/^import .*;\n/gm, '').replace(/^export /gm, '');
  }
  return text;
}

// Text that goes inside a <script> element as it is.
function script_safe(what, text) {
  const bad = /<\/script|<!--/i.exec(text);
  if (bad !== null) throw new Error(`${what} holds ${bad[0]}, which would end its <script> element`);
  return text;
}

const examples = {};
for (const file of readdirSync(examples_dir).filter((f) => f.endsWith('.txt')).sort()) {
  examples[basename(file, '.txt').replaceAll('_', ' ')] = readFileSync(join(examples_dir, file), 'utf8');
}

const wasm = readFileSync(engine_wasm);
const worker =
  `var wasm_gzip_base64 = '${gzipSync(wasm, { level: 9 }).toString('base64')}';\n` +
  readFileSync(engine_js, 'utf8') + '\n' +
  bundle(['worker.js']);

const parts = {
  'style.css': readFileSync(join(src, 'style.css'), 'utf8'),
  'examples.json': JSON.stringify(examples).replaceAll('<', '\\u003c'),
  worker: script_safe('the worker', worker),
  page: script_safe('the page', bundle(['page.js'])),
};
const html = readFileSync(join(src, 'index.html'), 'utf8')
  .replace(/\/\*\{([a-z.]+)\}\*\//g, (_, key) => {
    if (parts[key] === undefined) throw new Error(`index.html: no part ${key}`);
    return parts[key];
  });

mkdirSync(out_dir, { recursive: true });
writeFileSync(join(out_dir, 'index.html'), html);
console.log(`${join(out_dir, 'index.html')}: ${Buffer.byteLength(html)} bytes (the wasm ${wasm.length}, gzipped in it)`);
