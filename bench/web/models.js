// The suite's puzzles as models for the two peers of the page's benchmark,
// in the peers' own languages: a z3 model (z3-solver) and an answer set
// program (clingo-wasm).  Both mean exactly what KALO means: distinct
// digits for distinct letters, any digit at a word's front, 32-bit
// wrapping arithmetic, division truncated, a node that divides by zero no
// solution.  Runs in the browser (a classic script: `models` is global).
var models = (() => {
  // ---- The puzzle --------------------------------------------------------
  // The grammar of KALO's puzzles: conditions `expr relop expr`, one after
  // another; * / % bind tighter than + -, a prefix - tightest of all.
  function parse(text) {
    const tokens = text.match(/[A-Za-z0-9]+|<=|>=|<>|[-+*/%()<=>]/g) ?? [];
    let at = 0;
    const peek = () => tokens[at];
    const take = () => tokens[at++];
    function primary() {
      const t = take();
      if (t === '(') {
        const e = sum();
        if (take() !== ')') throw new Error('expected )');
        return e;
      }
      if (t === '-') return { op: 'neg', arg: primary() };
      if (/^[A-Za-z0-9]+$/.test(t)) return { op: 'word', text: t };
      throw new Error(`unexpected ${t}`);
    }
    function product() {
      let e = primary();
      while (['*', '/', '%'].includes(peek())) e = { op: take(), left: e, right: primary() };
      return e;
    }
    function sum() {
      let e = product();
      while (['+', '-'].includes(peek())) e = { op: take(), left: e, right: product() };
      return e;
    }
    const conditions = [];
    while (at < tokens.length) {
      const left = sum();
      const rel = take();
      conditions.push({ rel, left, right: sum() });
    }
    const letters = [...new Set(text.match(/[A-Za-z]/g) ?? [])];
    return { letters, conditions };
  }

  // The words of an expression, each once.
  function words_of(e, into = new Set()) {
    if (e.op === 'word') into.add(e.text);
    if (e.arg) words_of(e.arg, into);
    if (e.left) words_of(e.left, into);
    if (e.right) words_of(e.right, into);
    return into;
  }

  // The largest magnitude an expression can reach with digits 0 to 9.
  function bound(e) {
    switch (e.op) {
      case 'word': return Number([...e.text].map((c) => (/[0-9]/.test(c) ? c : '9')).join(''));
      case 'neg': return bound(e.arg);
      case '+': case '-': return bound(e.left) + bound(e.right);
      case '*': return bound(e.left) * bound(e.right);
      case '/': return bound(e.left);
      case '%': return Math.min(bound(e.left), bound(e.right));
    }
    throw new Error(e.op);
  }
  const divides = (e) => e.op === '/' || e.op === '%' || ['arg', 'left', 'right'].some((k) => e[k] && divides(e[k]));
  // No value of the condition reaches 2^31: 32-bit arithmetic never wraps.
  const small = (c) => bound(c.left) + bound(c.right) < 2 ** 31;
  // A model in plain integers means the same (and nothing truncates).
  const fits_int32 = (puzzle) => puzzle.conditions.every((c) => small(c) && !divides(c.left) && !divides(c.right));

  // ---- z3 ----------------------------------------------------------------
  // A model over 32-bit vectors, or over integers where no value can reach
  // 2^31 and nothing divides (then the same), as `kind` asks ('int' where
  // it can be, or 'bv'); every solution found by blocking the ones before
  // it.  `z3` is the high-level API's context.  Returns the number of
  // solutions, or null past `deadline`.
  const z3_int_fits = (text) => fits_int32(parse(text));
  async function z3_count(z3, text, deadline, kind) {
    const puzzle = parse(text);
    const ints = kind === 'int' && fits_int32(puzzle);
    const vars = puzzle.letters.map((l) => (ints ? z3.Int.const(l) : z3.BitVec.const(l, 32)));
    const var_of = Object.fromEntries(puzzle.letters.map((l, i) => [l, vars[i]]));
    const num = (n) => (ints ? z3.Int.val(n) : z3.BitVec.val(n, 32));
    const solver = new z3.Solver();
    for (const v of vars) solver.add(ints ? z3.And(v.ge(0), v.le(9)) : v.ule(9));
    if (vars.length > 1) solver.add(z3.Distinct(...vars));
    function expr(e) {
      switch (e.op) {
        case 'word': {
          let value = num(0);
          for (const c of e.text) value = value.mul(num(10)).add(/[0-9]/.test(c) ? num(Number(c)) : var_of[c]);
          return value;
        }
        case 'neg': return expr(e.arg).neg();
        case '+': return expr(e.left).add(expr(e.right));
        case '-': return expr(e.left).sub(expr(e.right));
        case '*': return expr(e.left).mul(expr(e.right));
        case '/': case '%': {
          const d = expr(e.right);
          solver.add(d.neq(num(0)));  // a division by zero is no solution
          return e.op === '/' ? expr(e.left).sdiv(d) : expr(e.left).srem(d);
        }
      }
      throw new Error(e.op);
    }
    for (const c of puzzle.conditions) {
      const l = expr(c.left);
      const r = expr(c.right);
      const holds = {
        '=': () => l.eq(r), '<>': () => l.neq(r),
        '<': () => (ints ? l.lt(r) : l.slt(r)), '<=': () => (ints ? l.le(r) : l.sle(r)),
        '>': () => (ints ? l.gt(r) : l.sgt(r)), '>=': () => (ints ? l.ge(r) : l.sge(r)),
      }[c.rel]();
      solver.add(holds);
    }
    let count = 0;
    for (;;) {
      const left = Math.floor(deadline - performance.now());
      if (left <= 0) return null;
      solver.set('timeout', left);  // one check may take longer than all the rest
      const result = await solver.check();
      if (result === 'unknown') return null;
      if (result === 'unsat') return count;
      count++;
      const model = solver.model();
      solver.add(z3.Or(...vars.map((v) => v.neq(model.eval(v)))));
    }
  }

  // ---- clingo ------------------------------------------------------------
  // One digit per letter, no digit twice.  A linear condition whose values
  // stay below 2^31 (clingo's integers are 32-bit) is one #sum over the
  // letters' weighted digits; any other condition is checked on the values
  // of its words, each word's values ground from its letters' digits, where
  // that grounding stays small.  Null: no faithful model of this size.
  function asp(text) {
    const puzzle = parse(text);
    const atom = (l) => `l${l.charCodeAt(0)}`;
    const lines = ['digit(0..9).', `letter(${puzzle.letters.map(atom).join(';')}).`,
                   '1 { v(L,D) : digit(D) } 1 :- letter(L).', ':- digit(D), #count { L : v(L,D) } > 1.'];
    const negate = { '=': '!=', '<>': '=', '<': '>=', '<=': '>', '>': '<=', '>=': '<' };
    // A linear form: {letter: weight} and a constant, or null.
    function linear(e) {
      switch (e.op) {
        case 'word': {
          const form = { weights: {}, constant: 0 };
          let scale = 1;
          for (const c of [...e.text].reverse()) {
            if (/[0-9]/.test(c)) form.constant += Number(c) * scale;
            else form.weights[c] = (form.weights[c] ?? 0) + scale;
            scale *= 10;
          }
          return form;
        }
        case 'neg': return combine({ weights: {}, constant: 0 }, linear(e.arg), -1);
        case '+': return combine(linear(e.left), linear(e.right), 1);
        case '-': return combine(linear(e.left), linear(e.right), -1);
        default: return null;
      }
    }
    function combine(a, b, sign) {
      if (a === null || b === null) return null;
      const weights = { ...a.weights };
      for (const [l, w] of Object.entries(b.weights)) weights[l] = (weights[l] ?? 0) + sign * w;
      return { weights, constant: a.constant + sign * b.constant };
    }
    let word_count = 0;
    const word_atoms = {};
    function word_atom(w) {
      if (word_atoms[w] !== undefined) return word_atoms[w];
      const name = `w${word_count++}`;
      const letters = [...new Set(w.match(/[A-Za-z]/g) ?? [])];
      const body = letters.map((l) => `v(${atom(l)},D${atom(l)})`);
      const value = [...w].map((c) => (/[0-9]/.test(c) ? c : `D${atom(c)}`)).reduce((s, d) => `(${s})*10+${d}`);
      lines.push(`${name}(${value})${body.length ? ' :- ' + body.join(', ') : ''}.`);
      word_atoms[w] = name;
      return name;
    }
    function term(e, vars) {
      switch (e.op) {
        case 'word': return vars[e.text];
        case 'neg': return `-(${term(e.arg, vars)})`;
        case '%': return `(${term(e.left, vars)})\\(${term(e.right, vars)})`;
        default: return `(${term(e.left, vars)})${e.op}(${term(e.right, vars)})`;
      }
    }
    function divisors(e, out = []) {
      if (e.op === '/' || e.op === '%') out.push(e.right);
      for (const k of ['arg', 'left', 'right']) if (e[k]) divisors(e[k], out);
      return out;
    }
    for (const c of puzzle.conditions) {
      const l = linear(c.left);
      const r = linear(c.right);
      const form = combine(l, r, -1);
      // Left minus right as one form: the same as KALO's compare of the two
      // wrapped sides where nothing wraps, and for = and <> wherever the
      // form itself stays below 2^31 (ABCDEFGHIJ=ABCDEFGHIJ is no condition).
      const form_small = form !== null &&
        Object.values(form.weights).reduce((n, w) => n + 9 * Math.abs(w), Math.abs(form.constant)) < 2 ** 31;
      if (form_small && (small(c) || c.rel === '=' || c.rel === '<>')) {
        const elements = Object.entries(form.weights).filter(([, w]) => w !== 0)
          .map(([letter, w]) => `${w}*D,${atom(letter)} : v(${atom(letter)},D)`);
        lines.push(`:- #sum { ${elements.join('; ')} } ${negate[c.rel]} ${-form.constant}.`);
        continue;
      }
      // Checked on the words' values, grounded from their letters' digits.
      // An equation with one word on a side asks whether that word has the
      // other side's value, so only the other side's words are joined.
      const lone = c.rel !== '=' ? null : c.right.op === 'word' ? 'right' : c.left.op === 'word' ? 'left' : null;
      const other = lone === 'right' ? c.left : lone === 'left' ? c.right : null;
      const words = (other !== null ? [...words_of(other)]
                                    : [...words_of(c.left), ...words_of(c.right)]).filter((w, i, all) => all.indexOf(w) === i);
      const domain = words.reduce((n, w) => n * 10 ** new Set(w.match(/[A-Za-z]/g) ?? []).size, 1);
      if (domain > 1e7 || !small(c)) return null;
      const vars = Object.fromEntries(words.map((w, i) => [w, `X${i}`]));
      const body = words.map((w) => `${word_atom(w)}(${vars[w]})`).join(', ');
      const ds = divisors(c.left).concat(divisors(c.right));
      for (const d of ds) lines.push(`:- ${body}, ${term(d, vars)} = 0.`);  // a division by zero is no solution
      const guards = ds.map((d) => `${term(d, vars)} != 0`);
      if (other !== null) {
        const word = lone === 'right' ? c.right.text : c.left.text;
        lines.push(`:- ${[body, ...guards].join(', ')}, not ${word_atom(word)}(${term(other, vars)}).`);
      } else {
        lines.push(`:- ${[body, ...guards].join(', ')}, ${term(c.left, vars)} ${negate[c.rel]} ${term(c.right, vars)}.`);
      }
    }
    lines.push('#show v/2.');
    return lines.join('\n');
  }

  return { parse, z3_count, z3_int_fits, asp };
})();
