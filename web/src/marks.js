// Where a run that ended on an input error failed: which bytes of the
// puzzle to mark, found from the error stream alone (the echo shows how far
// the file was read), and where those bytes lie in the text area's text.
import { sequence_length, sequence_valid } from './bytes.js';
import { input_errors, word_bytes } from './from_engine.js';

// input_errors: the messages of an error in the puzzle itself, found while
// it was read; word_bytes: the ranges of the bytes of a number word.  Both
// the engine's own (web/build.mjs).

const parsing_line = new TextEncoder().encode('Parsing...\n');

function index_of(bytes, part, from = 0) {
  outer: for (let i = from; i + part.length <= bytes.length; i++) {
    for (let k = 0; k < part.length; k++) {
      if (bytes[i + k] !== part[k]) continue outer;
    }
    return i;
  }
  return -1;
}

const is_blank = (b) => b === 0x20 || b === 0x09 || b === 0x0a;
const is_word_byte = (b) => word_bytes.some(([first, last]) => b >= first && b <= last);

// Where the last line of the error stream `err` (a Uint8Array) starts, the
// line in which a run that failed writes its message; -1 when the stream
// does not end a line.
function last_line_start(err) {
  if (err.length < 2 || err[err.length - 1] !== 0x0a) return -1;
  return err.lastIndexOf(0x0a, err.length - 2) + 1;
}

// That last line's text, without its line end; null where there is none.
export function error_message(err) {
  const line_start = last_line_start(err);
  return line_start < 0 ? null : new TextDecoder().decode(err.subarray(line_start, err.length - 1));
}

// The bytes of `input` to mark after a run over it wrote `err` (both
// Uint8Arrays): {start, end}, an empty range at the end of the input for an
// error there, or null when the run did not end on an input error.  The
// mark is the last byte that the echo shows, with the rest of its word.
export function error_bytes(err, input) {
  if (!input_errors.includes(error_message(err))) return null;
  const line_start = last_line_start(err);
  const parsing = index_of(err, parsing_line);
  if (parsing < 0 || line_start < parsing + parsing_line.length + 1) return null;
  const echoed = line_start - 1 - (parsing + parsing_line.length);  // the echo, then "\n", then the message
  // The echo leaves out the carriage returns.
  let at = 0;
  for (let seen = 0; seen < echoed && at < input.length; at++) {
    if (input[at] !== 0x0d) seen++;
  }
  if (echoed === 0 || is_blank(input[at - 1])) {
    return { start: at, end: at };  // the whole text was read: the error is at its end
  }
  let start = at - 1;
  if (is_word_byte(input[start])) {
    while (start > 0 && is_word_byte(input[start - 1])) start--;
  }
  return { start, end: at };
}

// The length in UTF-16 units of the sequence at bytes[i] as the text area
// shows it, and its length in bytes: a valid UTF-8 sequence is one
// character, any other byte one escaped byte, CR LF one line end.
function sequence_at(bytes, i) {
  if (bytes[i] === 0x0d && bytes[i + 1] === 0x0a) return { units: 0, size: 1 };
  const n = sequence_length(bytes[i]);
  if (n === 0 || !sequence_valid(bytes, i, n)) return { units: 1, size: 1 };
  return { units: n === 4 ? 2 : 1, size: n };
}

// Where bytes[start..end) lie in the text that the text area shows for
// `bytes`: [from, to) in UTF-16 units, widened to whole characters.
export function text_span(bytes, start, end) {
  let units = 0;
  let from = -1;
  let i = 0;
  while (i < bytes.length && i < end) {
    const s = sequence_at(bytes, i);
    if (from < 0 && i + s.size > start) from = units;
    units += s.units;
    i += s.size;
  }
  if (from < 0) from = units;
  return [from, units];
}
