// KALO's solution reports read and written the plain way, for the page's
// tests and its benchmark: the same reader and writer as
// tests/support/reports.h, from the same texts, those of
// src/solve/report_format.h, as the page's build reads them.  Held to the
// program's own output by a test of web/test/modules.test.mjs that reads
// every end-to-end case back to its text.  Texts are strings of the streams
// as the page decodes them (a letter is one character); a text that is no
// run's output throws an Error that says where and why.
import { report_texts } from '../build.mjs';

export const texts = report_texts();
const closings = [texts.closing_found, texts.closing_none, texts.closing_limit];

// "Solution N:" and its line end.
export const heading = (number) => texts.report_heading + number + texts.report_heading_end;

// The report numbered `number` in which letters[i] has the digit digits[i]
// (in any order: the report lists them by digit), with the printouts of the
// conditions.
export function report(number, letters, digits, conditions) {
  const items = [...letters].map((letter, i) => [Number(digits[i]), letter]).sort((a, b) => a[0] - b[0]);
  let s = heading(number);
  for (const [digit, letter] of items) s += letter + texts.item_equals + digit + texts.item_end;
  if (items.length > 0) s += texts.assignment_end;
  for (const c of conditions) s += c + '\n';
  return s + texts.report_end;
}

const is_digit = (c) => c !== undefined && c >= '0' && c <= '9';
const is_letter = (c) => c !== undefined && (/[A-Za-z]/.test(c) || c.charCodeAt(0) >= 0x80);
const shown = (text, at) => JSON.stringify(text.slice(at, at + 24)) + (at + 24 < text.length ? '...' : '');

// The report whose heading starts at `at`: {number, letters, digits,
// conditions, at, end}; throws where there is none.
export function read_report(text, at) {
  const wrong = (where, what) => {
    throw new Error(`character ${where}, in the report at ${at}: ${what}, found ${shown(text, where)}`);
  };
  let p = at;
  if (!text.startsWith(texts.report_heading, p)) wrong(p, 'no heading');
  p += texts.report_heading.length;
  const number = /^[1-9][0-9]{0,18}/.exec(text.slice(p, p + 20));
  if (number === null || !text.startsWith(texts.report_heading_end, p + number[0].length)) {
    wrong(p, 'no solution number (1 or more, no leading 0) and heading end');
  }
  p += number[0].length + texts.report_heading_end.length;
  let letters = '';
  let digits = '';
  while (is_letter(text[p])) {
    const item_at = p;
    const q = p + 1;
    const digit = text[q + texts.item_equals.length];
    if (!text.startsWith(texts.item_equals, q) || !is_digit(digit) ||
        !text.startsWith(texts.item_end, q + texts.item_equals.length + 1)) {
      wrong(item_at, 'no item');
    }
    if (digits !== '' && digit <= digits[digits.length - 1]) wrong(item_at, 'a digit not above the one before it');
    if (letters.includes(text[p])) wrong(item_at, 'a letter that the line has already');
    letters += text[p];
    digits += digit;
    p = q + texts.item_equals.length + 1 + texts.item_end.length;
  }
  if (letters !== '') {
    if (!text.startsWith(texts.assignment_end, p)) wrong(p, 'no end of the assignment line');
    p += texts.assignment_end.length;
  }
  const conditions = [];
  while (!text.startsWith(texts.report_end, p)) {
    const eol = text.indexOf('\n', p);
    if (eol < 0) wrong(p, 'a report cut off');
    if (eol === p || !(is_digit(text[p]) || text[p] === '(' || text[p] === '-')) wrong(p, 'no condition in digits');
    conditions.push(text.slice(p, eol));
    p = eol + 1;
  }
  if (conditions.length === 0) wrong(p, 'a report without a condition');
  return { number: BigInt(number[0]), letters, digits, conditions, at, end: p + texts.report_end.length };
}

// A run's standard output: whole reports, numbered 1, 2, ..., and at most
// a closing line after them: {reports, closing, end}.
export function read_reports(text) {
  const got = { reports: [], closing: '', end: 0 };
  let p = 0;
  while (p < text.length && text.startsWith(texts.report_heading, p)) {
    const r = read_report(text, p);
    const want = BigInt(got.reports.length + 1);
    if (r.number !== want) throw new Error(`character ${p}: report ${r.number} where ${want} should come`);
    got.reports.push(r);
    p = got.end = r.end;
  }
  const rest = text.slice(p);
  if (closings.includes(rest)) {
    got.closing = rest;
  } else if (rest !== '') {
    throw new Error(`character ${p}: neither a report nor a closing line: ${shown(text, p)}`);
  }
  return got;
}

// The text that read_reports read.
export const reports_text = (got) =>
  got.reports.map((r) => report(r.number, r.letters, r.digits, r.conditions)).join('') + got.closing;
