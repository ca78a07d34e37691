#!/usr/bin/env bash
# Hostile inputs and surroundings for the built program, one case a call:
#   hostile.sh KALO MODE CASE      MODE: release, or sanitized (smaller inputs)
# Inputs are made in a temporary directory at run time and removed after.
# Exit 0 on pass, 77 when the case does not apply to this build, 1 on failure.
set -uo pipefail
kalo="$1"
mode="$2"
case_name="$3"
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

fail() {
  echo "FAIL ($case_name): $*"
  exit 1
}

head_text=$'KALO 0.91\nParsing...\n'
hang_guard=900  # seconds; a run that takes longer has hung

# run_kalo NAME ARGS... : runs kalo with stdin from /dev/null, leaves
# NAME.out, NAME.err, NAME.status and, where /usr/bin/time exists, NAME.peak
# (peak resident memory in KB).
run_kalo() {
  local name="$1"
  shift
  if [ -x /usr/bin/time ]; then
    timeout "$hang_guard" /usr/bin/time -f '%M' -o "$name.peak" "$kalo" "$@" \
      >"$name.out" 2>"$name.err" </dev/null
  else
    timeout "$hang_guard" "$kalo" "$@" >"$name.out" 2>"$name.err" </dev/null
  fi
  echo $? >"$name.status"
}

expect_status() {
  local got
  got="$(cat "$1.status")"
  [ "$got" = "$2" ] || fail "$1: exit status $got, expected $2; stderr ends: $(tail -c 200 "$1.err")"
}

# The tests' writer of reports (tests/support/reports.py) run on the Python
# code that follows, with `reports` imported: what standard output holds.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
expect_reports() {
  "$python" -c "import sys; sys.path.insert(0, '$here/../support'); import reports; sys.stdout.buffer.write($2)" \
    >"$1.want" || fail "$1: reports.py failed"
  cmp -s "$1.want" "$1.out" || fail "$1: standard output differs: $(head -c 200 "$1.out")"
}

# The error stream of a run that read all of PUZZLE and searched.
expect_searched_err() {
  { printf '%s' "$head_text"; cat "$2"; printf 'Thinking...\n'; } | cmp -s - "$1.err" ||
    fail "$1: error stream is not banner, echo and Thinking...: $(tail -c 200 "$1.err")"
}

report_peak() {
  if [ -f "$1.peak" ]; then
    echo "$1: $(stat -c %s "$2") byte puzzle, peak resident memory $(tail -n 1 "$1.peak") KB"
  fi
}

# A puzzle of BYTES bytes of "SEND+MORE+" and then "0=MONEY": a sum of
# BYTES/10 copies of SEND+MORE, which no assignment makes equal to MONEY
# (checked on the folded puzzle first).
long_sum() {
  local bytes="$1" copies=$(($1 / 10))
  printf '%d*(SEND+MORE)=MONEY\n' "$copies" >folded.txt
  run_kalo folded folded.txt
  expect_status folded 0
  expect_reports folded 'reports.TEXTS["closing_none"]'
  yes SEND+MORE+ | tr -d '\n' | head -c "$bytes"
  printf '0=MONEY\n'
}

sum_bytes=100000000
[ "$mode" = sanitized ] && sum_bytes=10000000

case "$case_name" in
big_sum)
  long_sum "$sum_bytes" >big.txt
  run_kalo big big.txt
  expect_status big 0
  expect_reports big 'reports.TEXTS["closing_none"]'
  expect_searched_err big big.txt
  report_peak big big.txt
  ;;

big_conditions)
  per=$((sum_bytes / 100))
  long_sum "$per" >one.txt
  for _ in $(seq 100); do cat one.txt; done >big.txt
  run_kalo big big.txt
  expect_status big 0
  expect_reports big 'reports.TEXTS["closing_none"]'
  expect_searched_err big big.txt
  report_peak big big.txt
  ;;

deep_parens)
  # A word inside a million parentheses; they leave no trace in the printout.
  { head -c 1000000 /dev/zero | tr '\0' '('; printf 'A'; head -c 1000000 /dev/zero | tr '\0' ')'
    printf '=3\n'; } >deep.txt
  run_kalo deep deep.txt
  expect_status deep 0
  expect_reports deep 'reports.report(1, "A", "3", ["3 = 3"]) + reports.TEXTS["closing_found"]'
  expect_searched_err deep deep.txt
  report_peak deep deep.txt
  ;;

deep_minus)
  # A million prefix minuses: an even count, so the value is A's own.
  { head -c 1000000 /dev/zero | tr '\0' '-'; printf 'A=3\n'; } >deep.txt
  run_kalo deep deep.txt
  expect_status deep 0
  expect_reports deep 'reports.report(1, "A", "3", ["-" * 1000000 + "3 = 3"]) + reports.TEXTS["closing_found"]'
  expect_searched_err deep deep.txt
  report_peak deep deep.txt
  ;;

fifo)
  # A FIFO is read like a pipe: the open waits for a writer, and the input
  # ends when the last writer closes, however the bytes arrive.
  printf 'SEND+MORE=MONEY\n' >plain.txt
  run_kalo plain plain.txt
  expect_status plain 0
  mkfifo pipe
  # Writer first, more than a pipe holds at once: blanks, then the puzzle.
  { head -c 200000 /dev/zero | tr '\0' ' '; cat plain.txt; } >padded.txt
  cat padded.txt >pipe &
  run_kalo padded pipe
  wait
  expect_status padded 0
  cmp -s plain.out padded.out || fail "padded: standard output differs from the plain file's"
  expect_searched_err padded padded.txt
  # Reader first, the puzzle in two writes: a short read is not the end.
  run_kalo split pipe &
  { printf 'SEND+'; sleep 1; printf 'MORE=MONEY\n'; } >pipe
  wait
  expect_status split 0
  cmp -s plain.out split.out || fail "split: standard output differs from the plain file's"
  expect_searched_err split plain.txt
  ;;

memory_cap)
  # Every cap ends the run with the full answer or with one of the README's
  # memory messages and status 2, never with an abort: the error stream up
  # to the message is the free run's, and the output up to there is kept.
  # The wide sum's printout is made in operator new's memory, so some caps
  # end it with the message of a failed operator new.
  [ "$mode" = sanitized ] && { echo "skipped: the sanitizers' shadow memory cannot run under ulimit -v"; exit 77; }
  readme="$here/../../README.md"
  memory_messages="$(sed -n 's/^| 2 | `\(Memory error: [^`]*\)`.*/\1/p' "$readme")"
  [ "$(wc -l <<<"$memory_messages")" -ge 5 ] || fail "no memory messages in $readme"
  long_sum 2000000 >sum.txt
  { head -c 300000 /dev/zero | tr '\0' '-'; printf 'A=3\n'; } >minus.txt
  printf 'AB+CD=EF A<B C<D\n' >small.txt
  { printf 'A'; yes '+A' | head -n 30000 | tr -d '\n'; printf '=30001*A\n'; } >wide.txt
  for puzzle in sum.txt minus.txt small.txt wide.txt; do
    run_kalo free "$puzzle"
    expect_status free 0
    loaded=no failed=0
    : >seen.txt
    # Fine steps near the least a start needs, where the library's own
    # reserves may be missing, then coarse ones up to a full run.
    for cap in $(seq 4096 64 10240) $(seq 12288 2048 98304); do
      ( ulimit -v "$cap"; exec "$kalo" "$puzzle" >capped.out 2>capped.err </dev/null )
      status=$?
      if [ "$loaded" = no ] && [ "$status" = 127 ] && grep -q 'error while loading shared libraries' capped.err; then
        continue  # below what the loader needs to start any program
      fi
      loaded=yes
      case "$status" in
      0)
        cmp -s free.out capped.out && cmp -s free.err capped.err || fail "$puzzle at $cap KB: a different answer"
        ;;
      2)
        last="$(tail -n 1 capped.err)"
        grep -qxF -- "$last" <<<"$memory_messages" ||
          fail "$puzzle at $cap KB: status 2 with \"$last\", no memory message of the README"
        echo "$last" >>seen.txt
        # The error stream is the free run's up to the line end before the message's own.
        before=$(( $(stat -c %s capped.err) - ${#last} - 2 ))
        [ "$before" -ge 0 ] && { head -c "$before" free.err; printf '\n%s\n' "$last"; } | cmp -s - capped.err ||
          fail "$puzzle at $cap KB: the error stream before \"$last\" is not the free run's"
        cmp -s -n "$(stat -c %s capped.out)" capped.out free.out || fail "$puzzle at $cap KB: output lost or damaged"
        failed=$((failed + 1))
        ;;
      *)
        fail "$puzzle at $cap KB: exit status $status; stderr ends: $(tail -c 200 capped.err)"
        ;;
      esac
    done
    [ "$failed" -gt 0 ] || fail "$puzzle: no cap ran out of memory"
    if [ "$puzzle" = wide.txt ]; then
      grep -qxF 'Memory error: out of memory.' seen.txt || fail "wide.txt: no cap failed an operator new"
    fi
    echo "$puzzle: $failed caps ran out of memory, each with a Memory error:" \
      "$(sort seen.txt | uniq -c | tr -s ' \n' ' ')"
  done
  # Endless input, a sum and an opening of parentheses: under a cap it ends
  # with a Memory error, not with the machine's memory.
  for unit in 'A+' '('; do
    yes "$unit" | ( ulimit -v 131072; exec "$kalo" /dev/stdin >endless.out 2>endless.err )
    status=${PIPESTATUS[1]}
    last="$(tail -n 1 endless.err)"
    [ "$status" = 2 ] && [[ "$last" == "Memory error: "*. ]] ||
      fail "endless \"$unit\": exit status $status with \"$last\""
    echo "endless \"$unit\": $last"
  done
  ;;

stdout_full | stdout_closed)
  # Standard output refuses every write: on /dev/full, or closed (the
  # program then holds /dev/null open for reading there).
  printf 'SEND+MORE=MONEY\n' >small.txt
  printf 'ABCDEFG=ABCDEFG\n' >many.txt  # far more output than the buffer holds
  for puzzle in small.txt many.txt; do
    if [ "$case_name" = stdout_full ]; then
      timeout "$hang_guard" "$kalo" "$puzzle" >/dev/full 2>run.err </dev/null
    else
      timeout "$hang_guard" "$kalo" "$puzzle" >&- 2>run.err </dev/null
    fi
    status=$?
    [ "$status" = 1 ] || fail "$puzzle: exit status $status, expected 1"
    { printf '%s' "$head_text"; cat "$puzzle"; printf 'Thinking...\n\nFile error: cannot write standard output.\n'; } |
      cmp -s - run.err || fail "$puzzle: error stream differs: $(tail -c 200 run.err)"
  done
  ;;

file_size_limit)
  # A file that reaches the limit of `ulimit -f`: a write error, not a
  # silent death by SIGXFSZ in the middle of a report.  The write that
  # meets the limit is cut short there, and the file is cut back to the end
  # of the last whole report: a file written from its start, one appended
  # to, and one that takes both streams.
  printf 'ABCDEFG=ABCDEFG\n' >many.txt  # far more output than the limit allows
  "$kalo" many.txt 2>/dev/null </dev/null | head -c 200000 >free.out
  message=$'\nFile error: cannot write standard output.\n'
  searched="$(printf '%s' "$head_text"; cat many.txt; printf 'Thinking...\n')"$'\n'
  # whole_reports FILE FROM: the bytes of FILE from byte FROM on are the
  # free run's up to the end of a report.
  whole_reports() {
    local size=$(( $(stat -c %s "$1") - $2 ))
    [ "$size" -gt 1000 ] && tail -c +"$(($2 + 1))" "$1" | cmp -s -n "$size" - free.out &&
      [ "$(tail -c +"$(($2 + 1))" "$1" | head -c "$size" | tail -c 2 | od -An -c | tr -d ' ')" = '\n\n' ] ||
      fail "$1: from byte $2 on, not the free run's reports up to the end of one: $(tail -c 80 "$1" | tr '\n' '|')"
  }
  (ulimit -f 64 && timeout "$hang_guard" "$kalo" many.txt >limited.out 2>run.err </dev/null)
  status=$?
  [ "$status" = 1 ] || fail "exit status $status, expected 1"
  { printf '%s' "$searched"; printf '%s' "$message"; } | cmp -s - run.err ||
    fail "error stream differs: $(tail -c 200 run.err)"
  whole_reports limited.out 0
  printf 'kept from before\n' >appended.out
  (ulimit -f 64 && timeout "$hang_guard" "$kalo" many.txt >>appended.out 2>/dev/null </dev/null)
  status=$?
  [ "$status" = 1 ] || fail "appended: exit status $status, expected 1"
  [ "$(head -n 1 appended.out)" = 'kept from before' ] || fail "appended: the file's first line is gone"
  whole_reports appended.out 17
  (ulimit -f 64 && timeout "$hang_guard" "$kalo" many.txt >both.out 2>&1 </dev/null)
  status=$?
  [ "$status" = 1 ] || fail "both streams: exit status $status, expected 1"
  head -c ${#searched} both.out | cmp -s - <(printf '%s' "$searched") || fail "both streams: the echo is not first"
  # Then whole reports, then as much of the message as the limit lets in.
  size=$(stat -c %s both.out)
  for shown in $(seq 0 ${#message}); do
    body=$((size - ${#searched} - shown))
    if [ "$body" -gt 1000 ] && tail -c "$shown" both.out | cmp -s - <(printf '%s' "${message:0:$shown}") &&
      tail -c +"$((${#searched} + 1))" both.out | head -c "$body" | cmp -s - <(head -c "$body" free.out) &&
      [ "$(tail -c +"$((${#searched} + 1))" both.out | head -c "$body" | tail -c 2 | od -An -c | tr -d ' ')" = '\n\n' ]; then
      break
    fi
    [ "$shown" = ${#message} ] && fail "both streams: not the echo, whole reports and the message: $(tail -c 80 both.out | tr '\n' '|')"
  done
  ;;

stdin_closed)
  printf 'SEND+MORE=MONEY\n' >small.txt
  run_kalo open small.txt
  timeout "$hang_guard" "$kalo" small.txt >closed.out 2>closed.err <&-
  status=$?
  [ "$status" = 0 ] || fail "exit status $status with standard input closed"
  cmp -s open.out closed.out && cmp -s open.err closed.err || fail "a different run with standard input closed"
  ;;

stderr_closed)
  # Nothing can be seen of the error stream, but the answer and the status
  # are those of an ordinary run.
  printf 'SEND+MORE=MONEY\n' >small.txt
  printf 'SEND+MORE=MONEY,\n' >bad.txt
  run_kalo open small.txt
  timeout "$hang_guard" "$kalo" small.txt >closed.out 2>&- </dev/null
  status=$?
  [ "$status" = 0 ] || fail "exit status $status with the error stream closed"
  cmp -s open.out closed.out || fail "a different answer with the error stream closed"
  timeout "$hang_guard" "$kalo" bad.txt >bad.out 2>&- </dev/null
  status=$?
  [ "$status" = 1 ] || fail "bad.txt: exit status $status with the error stream closed, expected 1"
  [ ! -s bad.out ] || fail "bad.txt: standard output written"
  timeout "$hang_guard" "$kalo" small.txt <&- >&- 2>&-
  status=$?
  [ "$status" = 1 ] || fail "all three streams closed: exit status $status, expected 1"
  ;;

terminal_put_back)
  # On a pseudo-terminal that script(1) makes: the search switches the
  # terminal and asks for SIGIO (O_ASYNC on the open file, which the shell
  # shares); the end of a run and a SIGTERM during the search each leave the
  # terminal's settings and flags as they were.  (A stop is left to the
  # terminal tests: here the group is orphaned, and a SIGTSTP stops nothing.)
  command -v script >/dev/null && command -v perl >/dev/null ||
    { echo "skipped: script(1) or perl is missing"; exit 77; }
  for _ in $(seq 20); do echo 'A*B*C*D*E*F*G*H*I*J>=0'; done >long.txt  # a search of seconds
  echo 'ABCDEFGHIJ/1=123456789' >>long.txt  # a division: no look-ahead shortens the walk
  printf 'SEND+MORE=MONEY\n' >small.txt
  cat >inner.sh <<'INNER'
kalo="$1"
exec 9</dev/tty  # one open file, the program's standard input: O_ASYNC is a flag of it
async() { perl -MFcntl -e 'print((fcntl(STDIN, F_GETFL, 0) & O_ASYNC) ? "on" : "off")' <&9; }
state() { echo "$(stty -g <&9) $(async)"; }
switched() { [ "$(async)" = on ]; }
await() {  # await WHAT COMMAND...: up to 60 s for the command to hold
  local what="$1"; shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  echo "never: $what"; return 1
}
before="$(state)"
echo "before: $before"
KALO_THREADS=1 "$kalo" small.txt <&9 >small.out 2>&1
echo "after a run: $(state)"
KALO_THREADS=1 "$kalo" long.txt <&9 >long.out 2>&1 &
pid=$!
await "the search switches the terminal" switched
echo "searching: $(async)"
kill -TERM "$pid"
wait "$pid"
echo "ended by $?: $(state)"
INNER
  # script(1) types what its standard input gives, and an end of file as a
  # key: a FIFO held open and never written gives neither.
  mkfifo keys
  exec 7<>keys
  timeout 120 script -qec "bash inner.sh '$kalo' >report.txt 2>&1" /dev/null <keys >/dev/null 2>&1
  exec 7<&-
  before="$(sed -n 's/^before: //p' report.txt)"
  [[ "$before" == *" off" ]] || fail "no terminal to start with: $(cat report.txt)"
  for row in "after a run: $before" "searching: on" "ended by 143: $before"; do
    grep -qxF -- "$row" report.txt || fail "expected \"$row\"; the run showed: $(tr '\n' '|' <report.txt)"
  done
  ;;

deep_prefix)
  # The staged tree copied under a path longer than the first guess at the
  # length of the program's own path, with the manifest's digests in upper
  # case: the start-up check finds and accepts it, and the run is the same.
  prefix="$(dirname "$(dirname "$kalo")")"
  [ -f "$prefix/share/kalo/kalo.sha256" ] || { echo "skipped: no staged tree beside $kalo"; exit 77; }
  deep="$tmp/$(printf 'a%.0s' $(seq 100))/$(printf 'b%.0s' $(seq 100))/$(printf 'c%.0s' $(seq 100))"
  mkdir -p "$deep/bin" "$deep/share"
  cp "$kalo" "$deep/bin/kalo"
  cp -r "$prefix/share/kalo" "$deep/share/kalo"
  sed -i 's/^[0-9a-f]*/\U&/' "$deep/share/kalo/kalo.sha256"
  grep -q '^[0-9A-F]\{64\}  bin/kalo$' "$deep/share/kalo/kalo.sha256" || fail "the manifest was not put in upper case"
  printf 'SEND+MORE=MONEY S>0\n' >small.txt
  run_kalo here small.txt
  expect_status here 0
  staged="$kalo"
  kalo="$deep/bin/kalo"
  run_kalo deep small.txt
  kalo="$staged"
  [ "$(cat deep.status)" = 0 ] && cmp -s here.out deep.out && cmp -s here.err deep.err ||
    fail "at ${#deep} bytes of path: status $(cat deep.status), stderr: $(tail -c 200 deep.err)"
  ;;

*)
  fail "no such case"
  ;;
esac
echo "pass: $case_name"
