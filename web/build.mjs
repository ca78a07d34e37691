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
// modules' top-level names therefore differ from each other's.  The page's
// Content-Security-Policy lets run only that one inline script (by its
// hash), the worker from a Blob and the engine's wasm, and loads nothing.
// (The worker's tests take its text from bundle() here.)
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, basename } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, 'src');

// The module `name` and, before it, those it imports, each once.
export function bundle(names, seen = new Set()) {
  let text = '';
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    const source = readFileSync(join(src, name), 'utf8');
    const import_line = /^import [^;]* from '\.\/([a-z_]+\.js)';\n/gm;  // its names may take several lines
    const imports = [...source.matchAll(import_line)].map((m) => m[1]);
    const body = source.replace(import_line, '').replace(/^export /gm, '');
    if (/^(import|export)\b/m.test(body)) throw new Error(`${name}: an import or export that the page's build cannot inline`);
    text += bundle(imports, seen);
    text += `// ---- ${name}\n${body}`;
  }
  return text;
}

// Text that goes inside a <script> element as it is.
function script_safe(what, text) {
  const bad = /<\/script|<!--/i.exec(text);
  if (bad !== null) throw new Error(`${what} holds ${bad[0]}, which would end its <script> element`);
  return text;
}

// The policy for the page's text: its one module script and its style by
// their hashes, so that no other script or style can run.
function policy(html) {
  const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
  const scripts = [...html.matchAll(/<script type="module">([\s\S]*?)<\/script>/g)].map((m) => hash(m[1]));
  const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => hash(m[1]));
  return [
    "default-src 'none'",
    `script-src ${scripts.join(' ')} 'wasm-unsafe-eval'`,
    `style-src ${styles.join(' ')}`,
    'worker-src blob:',
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

function build(engine_js, engine_wasm, examples_dir, out_dir) {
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
  const filled = readFileSync(join(src, 'index.html'), 'utf8')
    .replace(/\/\*\{([a-z.]+)\}\*\//g, (whole, key) => {
      if (key === 'policy') return whole;
      if (parts[key] === undefined) throw new Error(`index.html: no part ${key}`);
      return parts[key];
    });
  const html = filled.replace('/*{policy}*/', policy(filled));

  mkdirSync(out_dir, { recursive: true });
  writeFileSync(join(out_dir, 'index.html'), html);
  console.log(`${join(out_dir, 'index.html')}: ${Buffer.byteLength(html)} bytes (the wasm ${wasm.length}, gzipped in it)`);
}

if (process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  if (args.length !== 4) {
    console.error('usage: node web/build.mjs ENGINE.js ENGINE.wasm EXAMPLES_DIR OUT_DIR');
    process.exit(2);
  }
  build(...args);
}
