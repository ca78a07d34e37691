#!/usr/bin/env bash
# The start-up check on a copy of the staged tree: the copy runs from where
# it lies; an altered or missing file, a damaged or missing manifest each
# stop it before the banner with the file's name and status 3.  Nothing in
# the tree or the manifest may make the check hang, read outside the prefix
# or write its raw bytes to the terminal.
#
#   integrity_test.sh BUILD/bin/kalo [release|sanitized]
set -u
prefix=$(cd "$(dirname "$1")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # another user runs the copy in some rows
p=$work/p
example=share/kalo/examples/send_more_money.txt
solved=$(cd "$(dirname "$0")/../cases/examples/send_more_money" && pwd)/stdout  # what its run writes
help=$(cd "$(dirname "$0")/../cases/driver/help" && pwd)/stdout  # what --help writes
manifest=share/kalo/kalo.sha256
failed=0

fail() {
  echo "FAIL: $*"
  failed=1
}

# listed PATTERN: the first name in the manifest that matches PATTERN.
listed() {
  sed -n -E "s@^[0-9a-f]{64}  ($1)\$@\\1@p" "$prefix/$manifest" | head -n 1
}
readme=$(listed '.*README.*')
man_page=$(listed 'share/kalo/kalo\.1')
first_example=$(listed 'share/kalo/examples/.*')
[ -n "$readme" ] && [ -n "$man_page" ] && [ -n "$first_example" ] ||
  { echo "FAIL: the staged manifest lacks the README, the manual page or an example"; exit 1; }

# Can a run be made without /proc?  unshare gives it a private mount table
# with an empty tmpfs over /proc; `cannot_hide_proc` says why it cannot.
without_proc=(unshare -m sh -c 'mount -t tmpfs none /proc && exec "$@"' sh)
cannot_hide_proc="unshare cannot hide /proc here"
"${without_proc[@]}" sh -c '! test -e /proc/self' 2>/dev/null && cannot_hide_proc=
[ "${2:-release}" = sanitized ] && cannot_hide_proc="the sanitizer runtime needs /proc"

# Changes to a fresh copy, for the rows below.  Each may set `run` (how the
# program is started), `input` (its standard input) or `skipped` (why the
# row cannot be run here).
append() { printf "$2" >>"$p/$1"; }
remove() { rm -rf "${@/#/$p/}"; }
edit_manifest() { sed -i "$1" "$p/$manifest"; }
# The manifest as `sha256sum -b` writes it: a star before each name.
binary_form() {
  (cd "$p" && awk '{ print $2 }' "$manifest" | xargs sha256sum -b) >"$work/m" && cp "$work/m" "$p/$manifest"
  grep -q '^[0-9a-f]\{64\} \*bin/kalo$' "$p/$manifest" || skipped="sha256sum -b wrote no star"
}
drop_entry() { awk -v name="$1" '$2 != name' "$p/$manifest" >"$work/m" && cp "$work/m" "$p/$manifest"; }
link() { ln -sfn "$2" "$p/$1"; }
fifo() { mkfifo "$p/$1"; }

# add_entry NAME [FILE]: lists NAME with the digest of FILE (an empty file
# when not given).
add_entry() {
  local digest
  digest=$(sha256sum <"${2:-/dev/null}")
  printf '%s  %s\n' "${digest%% *}" "$1" >>"$p/$manifest"
}

# The patched program kept open on descriptor 3 while the original is put
# back under its name, then started through the descriptor.
by_descriptor() {
  cp "$p/bin/kalo" "$work/kalo.orig"
  printf '\0' >>"$p/bin/kalo"
  exec 3<"$p/bin/kalo"
  mv "$work/kalo.orig" "$p/bin/kalo"
  run=(/proc/self/fd/3)
}

no_proc() {
  [ -z "$cannot_hide_proc" ] || { skipped=$cannot_hide_proc; return; }
  run=("${without_proc[@]}" "$p/bin/kalo")
}

# Without /proc, started from a descriptor: nothing leads to the program.
no_proc_by_descriptor() {
  no_proc
  [ -z "$skipped" ] || return
  command -v python3 >/dev/null || { skipped="python3 is missing"; return; }
  run=("${without_proc[@]}" python3 -c \
    'import os, sys; os.execve(os.open(sys.argv[1], os.O_RDONLY), sys.argv[1:], os.environ)' "$p/bin/kalo")
}

# Another user than the owner of the files: nobody when root.
as_other_user() {
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { skipped="setpriv is missing"; return; }
    run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$p/bin/kalo")
  fi
}

unreadable() {
  chmod a-r "$p/$1"
  as_other_user
}

# row WHAT WANT CHANGE [ARG...]: CHANGE alters a fresh copy; the run must
# then stop with WANT's message alone, or solve the example when WANT is
# "-"; within 10 seconds either way.
row() {
  local what=$1 want=$2
  shift 2
  rm -rf "$p"
  mkdir -p "$p"
  cp -a "$prefix/bin" "$prefix/share" "$p/"
  run=("$p/bin/kalo") input=/dev/null skipped=
  "$@"
  if [ -n "$skipped" ]; then
    echo "SKIP: $what: $skipped"
    return
  fi
  timeout 10 "${run[@]}" "$p/$example" >"$work/out" 2>"$work/err" 0<>"$input"
  local status=$?
  exec 3<&-
  if [ "$status" = 124 ]; then
    fail "$what: still running after 10 seconds"
  elif [ "$want" = - ]; then
    [ "$status" = 0 ] || fail "$what: exit status $status: $(cat -A "$work/err")"
    cmp -s "$work/out" "$solved" || fail "$what: standard output is not the example's solutions"
  else
    printf '\nIntegrity error: %s is missing or altered.\n' "$want" >"$work/want"
    [ "$status" = 3 ] || fail "$what: exit status $status, expected 3"
    cmp -s "$work/err" "$work/want" || fail "$what: stderr is '$(head -c 300 "$work/err" | cat -A)'"
    [ -s "$work/out" ] && fail "$what: stdout is not empty"
  fi
}

printf 'outside the prefix\n' >"$work/outside"
long_name=$(printf '\033[2J%04000d' 0)
huge_name=$(head -c 5000000 /dev/zero | tr '\0' x)

row "an untouched copy" - :
row "through a symbolic link" - eval 'run=("$work/link"); ln -s "$p/bin/kalo" "$work/link"'
row "a final empty line" - append "$manifest" '\n'
row "run by another user" - as_other_user
row "a prefix that others may pass through but not list" - eval 'chmod 711 "$p"; as_other_user'
row "run without /proc" - no_proc
row "a manifest written by sha256sum -b" - binary_form
row "without share/man and share/doc" - remove share/man share/doc

row "an altered example" "$example" append "$example" ' '
row "a missing README" "$readme" remove "$readme"
row "an altered program" bin/kalo append bin/kalo '\0'
row "the patched program run by descriptor" bin/kalo by_descriptor
row "an altered program run without /proc" bin/kalo eval 'append bin/kalo "\0"; no_proc'
row "no way to the program" bin/kalo no_proc_by_descriptor
row "an emptied manual page" "$man_page" eval ': >"$p/$man_page"'
row "a README without read permission" "$readme" unreadable "$readme"
row "a renamed folder" "$first_example" eval 'mv "$p/share/kalo/examples" "$p/share/kalo/samples"'

row "a missing manifest" "$manifest" remove "$manifest"
row "an empty manifest" "$manifest" eval ': >"$p/$manifest"'
row "a damaged manifest line" "$manifest" edit_manifest '1s/^./-/'
row "CRLF line ends" "$manifest" edit_manifest 's/$/\r/'
row "no line for the program" "$manifest" drop_entry bin/kalo
row "no line for the README" "$manifest" drop_entry "$readme"
row "no line for the manual page" "$manifest" drop_entry "$man_page"
row "a name climbing out" "$manifest" add_entry ../outside "$work/outside"
row "a name climbing out midway" "$manifest" add_entry share/../../outside "$work/outside"
row "an absolute name" "$manifest" add_entry "$work/outside" "$work/outside"
row "a manifest linked to /dev/zero" "$manifest" link "$manifest" /dev/zero
row "a 5 MB name" "$manifest" add_entry "$huge_name"
row "a name longer than a path" "$manifest" add_entry "${huge_name:0:5000}"

# A long name with an escape sequence: 200 bytes of it, the escape as '?'.
row "a long missing name" "?${long_name:1:199}" add_entry "$long_name"
row "a name linked to /dev/zero" share/kalo/zero eval 'link share/kalo/zero /dev/zero; add_entry share/kalo/zero'
row "a name that is a FIFO" share/kalo/fifo eval 'fifo share/kalo/fifo; add_entry share/kalo/fifo'
row "a name linked to /dev/stdin, an idle pipe" share/kalo/stdin \
  eval 'link share/kalo/stdin /dev/stdin; add_entry share/kalo/stdin; fifo idle; input=$p/idle'
row "a name that is a folder" share/kalo/examples add_entry share/kalo/examples

# --help and --version come before the check: a damaged copy still says
# what it is, on standard output alone.
rm -rf "$p"
mkdir -p "$p"
cp -a "$prefix/bin" "$prefix/share" "$p/"
append bin/kalo '\0'
"$p/bin/kalo" --version >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" = 0 ] && [ "$(cat "$work/out")" = "KALO 0.91" ] && [ ! -s "$work/err" ] ||
  fail "--version from an altered copy: status $status, stdout '$(cat "$work/out")', stderr '$(cat "$work/err")'"
"$p/bin/kalo" --help >"$work/out" 2>"$work/err" </dev/null
status=$?
[ "$status" = 0 ] && cmp -s "$work/out" "$help" && [ ! -s "$work/err" ] ||
  fail "--help from an altered copy: status $status, stderr '$(cat "$work/err")'"

exit $failed
