// The page's own modules in node: the lossless decoding of the streams,
// the mark of a failing byte, and the column sums.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

import { stream_decoder, text_bytes } from '../src/bytes.js';
import { error_bytes, text_span } from '../src/marks.js';
import { column_sum, report_reader } from '../src/columns.js';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const cases = join(root, 'tests', 'cases');
const utf8 = (text) => new TextEncoder().encode(text);

// A small repeatable source of bytes (xorshift).
function random_bytes(seed, n) {
  let x = seed;
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

test('decoding any bytes, in any pieces, gives them back and shows valid UTF-8 as it is', () => {
  const samples = [
    utf8('SEND+MORE=MONEY\n'),
    utf8('Ä€😀 mixed\n'),
    Uint8Array.of(0xe9, 0x80, 0x2b, 0x31, 0x3d, 0x33, 0x0a),  // high bytes that are letters
    Uint8Array.of(0xf0, 0x9f, 0x98),                         // a sequence cut off at the end
    Uint8Array.of(0xe0, 0x80, 0x80, 0xed, 0xa0, 0x80, 0xc0, 0xaf, 0xf4, 0x90, 0x80, 0x80),  // overlong, surrogate, too large
    ...[1, 2, 3, 4, 5, 6, 7, 8].map((seed) => random_bytes(seed * 2654435761, 300)),
  ];
  for (const bytes of samples) {
    const whole = stream_decoder()(bytes, true);
    assert.deepEqual(text_bytes(whole), bytes);
    for (let cut = 0; cut <= bytes.length; cut += 1) {
      const decode = stream_decoder();
      const pieces = decode(bytes.subarray(0, cut)) + decode(bytes.subarray(cut), true);
      assert.equal(pieces, whole, `cut at ${cut} of ${bytes}`);
    }
  }
  assert.equal(stream_decoder()(utf8('Ä€😀\n'), true), 'Ä€😀\n');
  assert.equal(stream_decoder()(Uint8Array.of(0x41, 0xff, 0x42), true), 'A\udcffB');
  assert.equal(stream_decoder()(utf8('\ufeffA=1\n'), true), '\ufeffA=1\n');  // a byte order mark stays
});

test('the last bytes of a cut-off sequence wait for the next piece', () => {
  const decode = stream_decoder();
  assert.equal(decode(Uint8Array.of(0x41, 0xe2, 0x82)), 'A');
  assert.equal(decode(Uint8Array.of(0xac, 0x42)), '€B');
  assert.equal(decode(Uint8Array.of(0xe2), true), '\udce2');  // the end: it stays alone
});

// The marks that the page shows for the input errors among the end-to-end
// cases: the run's own error stream and its puzzle file.
test('the mark of an input error is the last byte the echo shows, with its word', () => {
  const table = [
    { name: 'parse/error_at_word', mark: 'Q' },
    { name: 'parse/error_after_condition', mark: '=' },
    { name: 'parse/minus_continues_condition', mark: '=' },
    { name: 'parse/over_10_variables', mark: 'JKL' },
    { name: 'scan/illegal_comma', mark: ',' },
    { name: 'hostile/nul_in_condition', mark: '\0' },
    { name: 'parse/error_at_end_of_input', mark: '', at_end: true },
    { name: 'scan/blanks_only', mark: '', at_end: true },
    { name: 'scan/empty_file', mark: '', at_end: true },
  ];
  for (const { name, mark, at_end } of table) {
    const input = new Uint8Array(readFileSync(join(cases, name, 'puzzle')));
    const err = new Uint8Array(readFileSync(join(cases, name, 'stderr')));
    const got = error_bytes(err, input);
    assert.notEqual(got, null, name);
    assert.equal(new TextDecoder().decode(input.subarray(got.start, got.end)), mark, name);
    if (at_end) assert.equal(got.start, input.length, name);
  }
});

test('a run that did not end on an input error marks nothing', () => {
  for (const name of ['examples/send_more_money', 'scan/no_line_end', 'driver/solved']) {
    const dir = join(cases, name);
    const input = existsSync(join(dir, 'puzzle')) ? readFileSync(join(dir, 'puzzle')) : utf8('');
    assert.equal(error_bytes(new Uint8Array(readFileSync(join(dir, 'stderr'))), new Uint8Array(input)), null, name);
  }
  const stopped = utf8('KALO 0.91\nParsing...\nA=A\nThinking...\n\nYes.\n');
  assert.equal(error_bytes(stopped, utf8('A=A\n')), null);
});

test('the echo leaves out carriage returns, and the mark still finds its byte', () => {
  const input = utf8('A=1\r\nB\r=,\n');
  const err = utf8('KALO 0.91\nParsing...\nA=1\nB=,\nError: illegal character.\n');
  assert.deepEqual(error_bytes(err, input), { start: 8, end: 9 });
});

test('a span of bytes is found in the text area by its characters', () => {
  const table = [
    // text, byte range, UTF-16 range
    ['P Q=R', [2, 3], [2, 3]],
    ['ÄÖ+1=,', [7, 8], [5, 6]],     // two-byte characters before it
    ['😀+A=,', [7, 8], [5, 6]],     // an astral character is two units
    ['É=1', [1, 2], [0, 1]],        // inside a character: the whole character
    ['AB', [2, 2], [2, 2]],         // the end of the text
  ];
  for (const [text, [start, end], want] of table) {
    assert.deepEqual(text_span(utf8(text), start, end), want, text);
  }
  // A file's CR LF is one line end in the text area, and a lone CR one too.
  assert.deepEqual(text_span(utf8('A\r\nB\rC,'), 6, 7), [5, 6]);
  // An invalid byte shows as one escaped character.
  assert.deepEqual(text_span(Uint8Array.of(0xff, 0xe9, 0x2c), 2, 3), [2, 3]);
});

test('an addition is drawn as on paper; anything else is not', () => {
  const table = [
    ['(2817+0368) = 03185', '   2817\n+  0368\n-------\n  03185'],
    ['((1+22)+333) = 356', '    1\n+  22\n+ 333\n-----\n  356'],
    ['356 = (1+(22+333))', '    1\n+  22\n+ 333\n-----\n  356'],  // the word on the left
    ['(2+1) = 3', '  2\n+ 1\n---\n  3'],
    ['(9+9) = 18', '   9\n+  9\n----\n  18'],
    ['(2147483647+1) = -2147483648', null],  // a wrapped sum is no sum on paper
    ['(4294967296+1) = 1', null],            // holds in 32 bits only
    ['(5-3) = 2', null],
    ['(2+1) < 4', null],
    ['(2*3) = 6', null],
    ['(-2+5) = 3', null],
    ['(1+2) = (2+1)', null],                 // no single word on either side
    ['7 = 7', null],
    ['M=0 N=1 S=2 ', null],
  ];
  for (const [line, drawing] of table) {
    assert.equal(column_sum(line), drawing, line);
  }
});

test('the reports are found in standard output whatever its pieces', () => {
  const out = readFileSync(join(cases, 'examples', 'send_more_money', 'stdout'), 'utf8');
  const whole = [];
  report_reader((n, d) => whole.push([n, d]))(out);
  assert.equal(whole.length, 25);
  assert.deepEqual(whole[0], [1, ['   2817\n+  0368\n-------\n  03185']]);
  for (const size of [1, 7, 64]) {
    const got = [];
    const read = report_reader((n, d) => got.push([n, d]));
    for (let i = 0; i < out.length; i += size) read(out.slice(i, i + size));
    assert.deepEqual(got, whole, `pieces of ${size}`);
  }
  // A report of no variables (no assignment line) and one with no addition.
  const got = [];
  report_reader((n, d) => got.push([n, d]))('Solution 1:\n(1+2) = 3\n\nSolution 2:\nA=1 \n1 < 2\n\nNo more solutions.\n');
  assert.deepEqual(got, [[1, ['  1\n+ 2\n---\n  3']]]);
});

test('every example is a file the page can hold', () => {
  for (const file of readdirSync(join(root, 'examples')).filter((f) => f.endsWith('.txt'))) {
    const bytes = readFileSync(join(root, 'examples', file));
    assert.deepEqual(utf8(bytes.toString('utf8')), new Uint8Array(bytes), file);
    assert.ok(!bytes.includes(0x0d), `${file} holds a carriage return`);
  }
});
