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
// modules' top-level names therefore differ from each other's, which
// bundle() checks.  The page's Content-Security-Policy lets run only that
// one inline script (by its hash), the worker from a Blob and the engine's
// wasm, and loads nothing.
//
// What the page shares with the engine it takes from the engine's own
// sources here, at build time, never from a copy: the module from_engine.js
// is made by from_engine() (the poll bits, the messages of an input error,
// the bytes of a number word, the report's texts), and index.html's list
// of operators and relations comes from the operator table.
// (The page's tests take the modules and the worker's text from here:
// page_modules() and bundle().)
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join, basename } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { createHash } from 'node:crypto';

const here = dirname(fileURLToPath(import.meta.url));
const src = join(here, 'src');
const root = join(here, '..');

// ---- What the page takes from the engine's own sources ---------------------

// A table of the code as tools/code_tables.pl reads it: rows of fields.
function code_table(mode) {
  const text = execFileSync('perl', [join(root, 'tools', 'code_tables.pl'), mode, root], { encoding: 'latin1' });
  return text.split('\n').filter((line) => line !== '').map((line) => line.split('\t'));
}

// The text of a C literal's escapes.
function unescape_c(literal, where) {
  return literal.replace(/\\(.)/g, (all, c) => {
    const escaped = { n: '\n', t: '\t', '\\': '\\', '"': '"' }[c];
    if (escaped === undefined) throw new Error(`${where}: an escape the page's build does not know: ${all}`);
    return escaped;
  });
}

const report_names = ['report_heading', 'report_heading_end', 'item_equals', 'item_end', 'assignment_end',
  'report_end', 'closing_found', 'closing_none', 'closing_limit'];

// The report's texts by name, as src/solve/report_format.h states them.
export function report_texts(path = join(root, 'src', 'solve', 'report_format.h')) {
  const found = {};
  for (const m of readFileSync(path, 'latin1').matchAll(/^inline constexpr std::string_view (\w+) = "((?:[^"\\]|\\.)*)";/gm)) {
    found[m[1]] = unescape_c(m[2], path);
  }
  const missing = report_names.filter((name) => found[name] === undefined);
  if (missing.length > 0) throw new Error(`${path}: no text ${missing.join(', ')}`);
  return found;
}

// `constexpr int NAME = VALUE;` of a C++ file, VALUE a number or a name
// of `known`; and `#define NAME N` of a header.
function int_constants(path, known = {}) {
  const found = {};
  for (const m of readFileSync(path, 'utf8').matchAll(/^(?:constexpr int (\w+) = (\w+);|#define (\w+) (\d+))/gm)) {
    const [name, value] = m[1] !== undefined ? [m[1], m[2]] : [m[3], m[4]];
    found[name] = /^\d+$/.test(value) ? Number(value) : known[value];
    if (found[name] === undefined) throw new Error(`${path}: ${name} is ${value}, which the page's build cannot tell`);
  }
  return found;
}

// What the page's modules take from the engine (the module from_engine.js):
// the bits of the worker's answer to a look, as engine.cc reads them (two
// are the library's own, KALO_POLL_FLUSH and KALO_POLL_SOON of kalo.h);
// the messages of an error in the puzzle itself (raised while it is read,
// by the scanner or the parser, and no memory, file or internal error);
// the bytes of a number word, as ranges; the report's heading and end.
export function from_engine() {
  const kalo_h = int_constants(join(root, 'include', 'kalo.h'));
  const engine = int_constants(join(src, 'engine.cc'), kalo_h);
  const asks = ['ask_flush', 'ask_progress', 'ask_stop', 'ask_soon', 'looks_shift'];
  for (const name of asks) {
    if (engine[name] === undefined) throw new Error(`web/src/engine.cc: no constexpr int ${name}`);
  }
  const input_errors = code_table('messages')
    .filter(([status, message, place]) => /^src\/(scan|parse)\//.test(place) && (status === '1' || status === '2') &&
            !/^[A-Z][a-z]+ error: /.test(message))
    .map(([, message]) => message);
  const word_bytes = code_table('bytes').filter(([kind]) => kind === 'word').map(([, first, last]) => [Number(first), Number(last)]);
  if (input_errors.length === 0 || word_bytes.length === 0) throw new Error('the code\'s tables are empty');
  const report = report_texts();
  return {
    ...Object.fromEntries(asks.map((name) => [name, engine[name]])),
    input_errors,
    word_bytes,
    report_heading: report.report_heading,
    report_heading_end: report.report_heading_end,
    report_end: report.report_end,
  };
}

function from_engine_module() {
  const facts = Object.entries(from_engine()).map(([name, value]) => `export const ${name} = ${JSON.stringify(value)};\n`);
  return '// Made by web/build.mjs from the engine\'s sources.\n' + facts.join('');
}

// The operators and the relations as the page lists them, from the operator
// table: the binary ones in its order, then the relations.
function operator_lists() {
  const rows = code_table('operators');
  const html = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');
  const spelt = (kinds) => rows.filter(([, kind]) => kinds.includes(kind)).map(([, , , , spelling]) => html(spelling));
  return { operators: spelt(['arith_node', 'divide_node']).join(' '), relations: spelt(['relation_node']).join(' ') };
}

// ---- The modules -------------------------------------------------------------

// The names that a module declares at its top level.
function top_level_names(source) {
  return [...source.matchAll(/^(?:export )?(?:async )?(?:function\*?|const|let|var|class) ([A-Za-z_$][\w$]*)/gm)]
    .map((m) => m[1]);
}

// The module `name` and, before it, those it imports, each once, with no
// two declaring the same name at their top level (they share one script).
// from_engine.js is made here (from_engine()).  `dir` holds the modules.
export function bundle(names, seen = new Set(), declared = new Map(), dir = src) {
  let text = '';
  for (const name of names) {
    if (seen.has(name)) continue;
    seen.add(name);
    const source = name === 'from_engine.js' ? from_engine_module() : readFileSync(join(dir, name), 'utf8');
    const import_line = /^import [^;]* from '\.\/([a-z_]+\.js)';\n/gm;  // its names may take several lines
    const imports = [...source.matchAll(import_line)].map((m) => m[1]);
    const body = source.replace(import_line, '').replace(/^export /gm, '');
    if (/^(import|export)\b/m.test(body)) throw new Error(`${name}: an import or export that the page's build cannot inline`);
    text += bundle(imports, seen, declared, dir);
    for (const declared_name of top_level_names(body)) {
      const other = declared.get(declared_name);
      if (other !== undefined) {
        throw new Error(`${other} and ${name} both declare ${declared_name}: the page's script holds them together`);
      }
      declared.set(declared_name, name);
    }
    text += `// ---- ${name}\n${body}`;
  }
  return text;
}

// The modules `names` (and what they import) as the page has them, made one
// module that exports what they export, for the tests in node.
export async function page_modules(names, dir = src) {
  const exported = names.flatMap((name) =>
    name === 'from_engine.js' ? Object.keys(from_engine())
      : [...readFileSync(join(dir, name), 'utf8').matchAll(/^export (?:async )?(?:function\*?|const|let|class) ([\w$]+)/gm)]
        .map((m) => m[1]));
  const text = `${bundle(names, new Set(), new Map(), dir)}\nexport { ${exported.join(', ')} };\n`;
  return import(`data:text/javascript;base64,${Buffer.from(text).toString('base64')}`);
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
    ...operator_lists(),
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
