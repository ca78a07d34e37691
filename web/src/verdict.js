// What the page says about a run in words: the verdict ("25 solutions"),
// the status words ("Finished in 12 ms", "Error on line 2: Parsing
// error."), the letters of a solution in the puzzle's own order, and the
// characters of the puzzle that the program takes as more than one letter.
import { sequence_length, sequence_valid } from './bytes.js';

const count_words = (n, one, many) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;

// The verdict of a run that ended {status, solutions, stopped}: the count
// in words, or '' when the search did not run to its end or to a stop.
export function verdict_words({ status, solutions, stopped }) {
  if (stopped) return `Stopped after ${count_words(solutions, 'solution', 'solutions')}`;
  if (status !== 0) return '';
  if (solutions === 0) return 'No solution';
  if (solutions === 1) return '1 solution: unique';
  return count_words(solutions, 'solution', 'solutions');
}

// A time as people say it: "12 ms", "3.4 s", "2 min 05 s".
export function duration_words(ms) {
  if (ms < 1000) return `${Math.max(Math.round(ms), 1)} ms`;
  if (ms < 60000) return `${(ms / 1000).toFixed(1)} s`;
  const s = Math.round(ms / 1000);
  return `${Math.floor(s / 60)} min ${String(s % 60).padStart(2, '0')} s`;
}

// The status line of a run that ended {status, stopped, message, mark}
// after `ms` over the puzzle's bytes `input`: an error names the line of
// the marked bytes, counted as the program counts lines, by their line
// feeds, and leaves out the message's own "Error: ".
export function status_words({ status, stopped, message, mark }, ms, input) {
  if (status === 0) return `Finished in ${duration_words(ms)}`;
  if (stopped) return 'Stopped';
  if (status < 0) return 'The engine could not start a run.';
  if (message === null || message === '') return `Error (exit status ${status})`;
  if (mark === null) return message;
  const what = message.replace(/^Error: /, '');
  if (mark.start === mark.end) return `Error at the end of the puzzle: ${what}`;
  let line = 1;
  for (let i = 0; i < mark.start; i++) {
    if (input[i] === 0x0a) line++;
  }
  return `Error on line ${line}: ${what}`;
}

// The bytes EF BB BF at the very start of a file are no letters.
const byte_order_mark = [0xef, 0xbb, 0xbf];

// The letters of a solution (bytes, with their digits) in the order in
// which they first appear in the puzzle's bytes `input`: [{letter, digit}].
export function letters_in_order(letters, digits, input) {
  const skip = byte_order_mark.every((b, i) => input[i] === b) ? byte_order_mark.length : 0;
  const first = (letter) => {
    const at = input.indexOf(letter, skip);
    return at < 0 ? input.length : at;
  };
  return Array.from(letters, (letter, i) => ({ letter, digit: digits[i], at: first(letter) }))
    .sort((a, b) => a.at - b.at)
    .map(({ letter, digit }) => ({ letter, digit }));
}

// A letter as the page shows it: an ASCII letter as itself, any other
// byte by its value in hex ("C3"), since it is a byte and not a character.
export function letter_text(letter) {
  return letter < 0x80 ? String.fromCharCode(letter) : letter.toString(16).toUpperCase().padStart(2, '0');
}

// The characters of the puzzle's bytes that are UTF-8 sequences of more
// than one byte, each once, in order: [{text: 'É', bytes: ['C3', '89']}].
// Each of their bytes is a letter of its own to the program.
export function wide_characters(input) {
  const seen = new Map();
  for (let i = 0; i < input.length;) {
    const n = sequence_length(input[i]);
    if (n > 1 && sequence_valid(input, i, n)) {
      const bytes = Array.from(input.subarray(i, i + n), letter_text);
      const text = new TextDecoder().decode(input.subarray(i, i + n));
      if (!seen.has(text)) seen.set(text, { text, bytes });
      i += n;
    } else {
      i += 1;
    }
  }
  return [...seen.values()];
}

const number_words = ['', 'one', 'two', 'three', 'four'];

// The sentence that tells the user how those characters were read, or ''
// when there are none: "É counts as two letters, the bytes C3 89."
export function wide_note(characters) {
  if (characters.length === 0) return '';
  const shown = characters.slice(0, 6).map((c) => `${c.text} counts as ${number_words[c.bytes.length]} letters, ` +
                                                  `the bytes ${c.bytes.join(' ')}`);
  const more = characters.length > 6 ? `, and ${characters.length - 6} more such characters` : '';
  return `KALO reads a letter as one byte: ${shown.join('; ')}${more}.`;
}
