// The column sums that the page draws beside the reports: an addition (a
// sum of words equal to a word) as it is written on paper, digits aligned,
// made from the report's line for the condition, which has the digits in
// place of the letters.  And the reader that finds the reports in standard
// output's text as it streams in, by the report's own heading and end
// (web/build.mjs takes them from the engine).
import { report_heading, report_heading_end, report_end } from './from_engine.js';

// The words of one side of a printed condition when it is a sum of words
// ("((2817+0368)+12)"), else null.
function sum_words(side) {
  const flat = side.replace(/[()]/g, '');
  return /^[0-9]+(\+[0-9]+)*$/.test(flat) ? flat.split('+') : null;
}

// The drawing of a report's condition line such as "(2817+0368) = 03185",
// or null when it is no addition or does not hold on paper (the 32-bit sum
// wrapped):
//
//      2817
//   +  0368
//   -------
//     03185
export function column_sum(line) {
  const sides = line.split(' = ');
  if (sides.length !== 2) return null;
  let addends = sum_words(sides[0]);
  let total = sum_words(sides[1]);
  if (addends === null || total === null) return null;
  if (addends.length === 1 && total.length > 1) [addends, total] = [total, addends];
  if (addends.length < 2 || total.length !== 1) return null;
  const sum = addends.reduce((s, w) => s + BigInt(w), 0n);
  if (sum !== BigInt(total[0])) return null;
  const width = Math.max(total[0].length, ...addends.map((w) => w.length));
  const rows = addends.map((w, i) => (i === 0 ? '  ' : '+ ') + w.padStart(width));
  rows.push('-'.repeat(width + 2), '  ' + total[0].padStart(width));
  return rows.join('\n');
}

// A report's heading line ("Solution 3:"), its number caught, and the line
// that ends a report (empty).
const regexp_text = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const heading_line =
  new RegExp(`^${regexp_text(report_heading)}([0-9]+)${regexp_text(report_heading_end.replace(/\n$/, ''))}$`);
const end_line = report_end.replace(/\n$/, '');

// A reader of standard output's text, fed in pieces as they come: for each
// whole report it calls on_report(number, lines, drawings) with the lines
// under its heading ("Solution 3:") and the drawings of its additions.
export function report_reader(on_report) {
  let partial = '';  // a line not yet ended
  let number = 0;    // the report being read, 0 between reports
  let lines = [];
  let drawings = [];
  return function read(text) {
    const ended = (partial + text).split('\n');
    partial = ended.pop();
    for (const line of ended) {
      const head = heading_line.exec(line);
      if (head !== null) {
        number = Number(head[1]);
        lines = [];
        drawings = [];
      } else if (number !== 0 && line === end_line) {
        on_report(number, lines, drawings);
        number = 0;
      } else if (number !== 0) {
        lines.push(line);
        const drawing = column_sum(line);
        if (drawing !== null) drawings.push(drawing);
      }
    }
  };
}
