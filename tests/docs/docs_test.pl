#!/usr/bin/perl
# Holds the README and the manual page to the program.
#
#   docs_test.pl messages SOURCE_DIR
#     The table of messages and exit statuses must be the same in both
#     documents, row for row, and its messages must be exactly those that
#     the code under src/ ends a run with, each with the code's status.
#
#     Every option that the command line takes (a "--name" literal that
#     src/driver compares an argument with) must stand in the manual page's
#     SYNOPSIS and OPTIONS and in the README as `kalo --name`, and nothing
#     else there may look like one.
#
#   docs_test.pl list SOURCE_DIR
#     Prints the messages and statuses found in the code, to write the
#     table from.
#
#   docs_test.pl api SOURCE_DIR
#     The library's manual page (docs/kalo.3) shows every type and function
#     of include/kalo.h in its SYNOPSIS, each exactly as the header declares
#     it and in the header's order, and names every function in NAME.
#
#   docs_test.pl examples SOURCE_DIR KALO
#     Every example shown (a README block marked `console`, a block of the
#     manual page's EXAMPLES section that starts with "$ ") is run, command
#     by command, in a scratch folder that holds build/bin/kalo and
#     examples/ as the source tree does, with kalo on PATH; each command's
#     standard output and error together must be the lines shown under it.
#     Blanks at line ends are not compared: a reader cannot see them.
#
# Only perl-base is used, which every Debian system has.
use strict;
use warnings;

my ($mode, $source, $kalo) = @ARGV;
die "usage: docs_test.pl messages|list|api|examples SOURCE_DIR [KALO]\n" unless $mode && $source;
chomp($source = `cd "$source" && pwd`);  # the scratch folder links to it
my $failed = 0;

sub fail {
    print "FAIL: @_\n";
    $failed = 1;
}

sub slurp {
    my ($path) = @_;
    open(my $fh, '<', $path) or die "cannot read $path: $!\n";
    local $/;
    my $text = <$fh>;
    close($fh);
    return $text;
}

# The plain text of a line of roff: the few escapes the documents use.
sub unroff {
    my ($line, $where) = @_;
    my %named = (aq => "'", dq => '"', ga => '`', lq => '"', rq => '"');
    $line =~ s/\\f[BIRP]//g;
    $line =~ s/\\\((\w\w)/exists $named{$1} ? $named{$1} : "\\($1"/ge;
    $line =~ s/\\&//g;
    $line =~ s/\\-/-/g;
    $line =~ s/\\ / /g;
    $line =~ s/\\e/\x01/g;
    fail("$where: an escape this test does not know: $line") if $line =~ /\\/;
    $line =~ s/\x01/\\/g;
    return $line;
}

# ---- messages --------------------------------------------------------

# Rows of the README's table: [status, message, meaning].
sub readme_rows {
    my @rows;
    my $in = 0;
    for my $line (split /\n/, slurp("$source/README.md")) {
        if ($line =~ /^\|\s*Status\s*\|\s*Message\s*\|/) {
            $in = 1;
            next;
        }
        next unless $in;
        last unless $line =~ /^\|/;
        next if $line =~ /^\|[-|: ]+\|$/;
        my (undef, @cells) = split /\|/, $line;
        s/^\s+|\s+$//g for @cells;
        s/`//g for @cells;
        push @rows, [@cells[0 .. 2]];
    }
    return @rows;
}

# Rows of the manual page's table (tbl, cells parted by "|"): a row with a
# message is followed by its meaning, in a T{ T} block under the message; a
# row without one has its meaning in the message's place.
sub man_rows {
    my @rows;
    my ($in, $body, $text) = (0, 0, undef);
    for my $line (split /\n/, slurp("$source/docs/kalo.1")) {
        if ($line eq '.TS') {
            $in = 1;
            next;
        }
        next unless $in;
        last if $line eq '.TE';
        if (!$body) {
            $body = 1 if $line =~ /\.$/;  # the last format line
            next;
        }
        if (defined $text) {
            if ($line eq 'T}') {
                $rows[-1][2] = $text;
                $text = undef;
            } else {
                $text .= ($text eq '' ? '' : ' ') . unroff($line, 'kalo.1');
            }
            next;
        }
        next if $line eq '_' || $line =~ /^\.\\"/;
        my ($status, $cell) = map { unroff($_, 'kalo.1') } split /\|/, $line, -1;
        if ($cell ne 'T{') {
            push @rows, [$status, $cell, ''];
            next;
        }
        push @rows, [$status, '', ''] if $status ne '';
        $text = '';
    }
    return @rows[1 .. $#rows];  # the heading row is not a message
}

# The name of the call whose argument list is still open at the end of
# `text`; undef when a statement or block boundary comes first.
sub enclosing_call {
    my ($text) = @_;
    my $depth = 0;
    for (my $i = length($text) - 1; $i >= 0; $i--) {
        my $c = substr($text, $i, 1);
        if ($c eq ')') {
            $depth++;
        } elsif ($c eq '(') {
            return substr($text, 0, $i) =~ /(\w+)\s*$/ ? $1 : undef if $depth == 0;
            $depth--;
        } elsif ($c eq ';' || $c eq '{' || $c eq '}') {
            return undef;
        }
    }
    return undef;
}

# The messages that the code ends a run with, each with its status, found in
# every source file under src/.  A message is passed to `fatal` or
# `end_with` (after the run's output) as a literal; or it is a literal given to a function whose
# parameter goes to `fatal`; or it is built from literals and names into a
# variable that goes to `fatal` (each name then stands as NAME).
sub code_messages {
    my @files = split /\n/, `find "$source/src" -type f \\( -name '*.cc' -o -name '*.h' \\) | sort`;
    my (%text, @all);
    for my $f (@files) {
        my @lines = split /\n/, slurp($f);
        s{(^|[\s;{}])//.*$}{$1} for @lines;  # comments
        $text{$f} = \@lines;
    }
    my $literal = qr/"((?:[^"\\]|\\.)*)"/;
    my $message = qr/^(?:[A-Z][a-z]* error[:.]|Error: )/;
    my %found;
    my $note = sub {
        my ($msg, $status, $where) = @_;
        if (exists $found{$msg} && $found{$msg}[0] != $status) {
            fail("$msg: status $found{$msg}[0] at $found{$msg}[1], $status at $where");
        }
        $found{$msg} //= [$status, $where];
    };
    # The status that function `name` gives its parameter `param`: the
    # `fatal(param, N)` in its body.
    my $status_of_param = sub {
        my ($name) = @_;
        for my $f (@files) {
            my $lines = $text{$f};
            for my $i (0 .. $#$lines) {
                next unless $lines->[$i] =~ /\b\Q$name\E\(.*\bconst char\*\s*(\w+)\)\s*\{/;
                my $param = $1;
                for my $j ($i + 1 .. $#$lines) {
                    last if $lines->[$j] =~ /^\}/;
                    return $1 if $lines->[$j] =~ /\bfatal\(\s*\Q$param\E\s*,\s*(\d+)\s*\)/;
                }
            }
        }
        return undef;
    };
    for my $f (@files) {
        my $lines = $text{$f};
        (my $short = $f) =~ s{^\Q$source\E/}{};
        for my $i (0 .. $#$lines) {
            my $line = $lines->[$i];
            my $where = "$short:" . ($i + 1);
            while ($line =~ /\b(?:fatal|end_with)\((?:\s*\w+\s*,)?\s*$literal\s*,\s*(\d+)\s*\)/g) {
                $note->($1, $2, $where);
            }
            while ($line =~ /$literal/g) {
                my ($msg, $start) = ($1, $-[0]);
                next unless $msg =~ $message;
                my $before = join("\n", @$lines[($i > 4 ? $i - 4 : 0) .. $i - 1], '')
                             . substr($line, 0, $start);
                my $call = enclosing_call($before);
                next if !defined $call || $call eq 'fatal' || $call eq 'end_with';
                my $status = $status_of_param->($call);
                if (defined $status) {
                    $note->($msg, $status, $where);
                } else {
                    fail("$where: cannot tell the status of \"$msg\" given to $call()");
                }
            }
            if ($line =~ /^\s*(\w+)\s*=\s*("[A-Z][a-z]* error: .*);/) {
                my ($var, $expr) = ($1, $2);
                my $msg = join '', map { /^$literal$/ ? $1 : 'NAME' }
                                   map { s/^\s+|\s+$//gr } split /\+/, $expr;
                my $status;
                for my $j ($i + 1 .. $#$lines) {
                    if ($lines->[$j] =~ /\bfatal\(\s*\Q$var\E(?:\.c_str\(\))?\s*,\s*(\d+)\s*\)/) {
                        $status = $1;
                        last;
                    }
                }
                if (defined $status) {
                    $note->($msg, $status, $where);
                } else {
                    fail("$where: cannot tell the status of \"$msg\"");
                }
            }
        }
    }
    # Any message-like literal left over was not understood.
    for my $f (@files) {
        (my $short = $f) =~ s{^\Q$source\E/}{};
        my $lines = $text{$f};
        for my $i (0 .. $#$lines) {
            while ($lines->[$i] =~ /$literal/g) {
                my $lit = $1;
                next unless $lit =~ $message;
                next if exists $found{$lit} || grep { index($_, $lit) == 0 } keys %found;
                fail("$short:" . ($i + 1) . ": \"$lit\" looks like a message, but reaches no fatal");
            }
        }
    }
    return %found;
}

sub check_messages {
    my @readme = readme_rows();
    my @man = man_rows();
    fail("README: no table of messages and statuses") unless @readme;
    fail("kalo.1: no table of messages and statuses") unless @man;
    my $n = @readme > @man ? @readme : @man;
    for my $i (0 .. $n - 1) {
        my $r = join ' | ', map { $_ // '(none)' } @{$readme[$i] // []};
        my $m = join ' | ', map { $_ // '(none)' } @{$man[$i] // []};
        fail("row " . ($i + 1) . " differs:\n  README: $r\n  kalo.1: $m") if $r ne $m;
    }
    my %code = code_messages();
    my %documented;
    for my $row (@readme) {
        my ($status, $msg) = @$row;
        next if $msg eq '';
        $documented{$msg} = 1;
        if (!exists $code{$msg}) {
            fail("documented, but not in the code: \"$msg\" (status $status)");
        } elsif ($code{$msg}[0] ne $status) {
            fail("\"$msg\": documented with status $status, the code ($code{$msg}[1]) gives $code{$msg}[0]");
        }
    }
    for my $msg (sort keys %code) {
        fail("not documented: \"$msg\" (status $code{$msg}[0], $code{$msg}[1])")
          unless $documented{$msg};
    }
    printf "%d rows, %d messages in the code\n", scalar @readme, scalar keys %code;
}

# ---- options ---------------------------------------------------------

sub check_options {
    my %code;
    for my $f (split /\n/, `find "$source/src/driver" -type f -name '*.cc' | sort`) {
        my $text = slurp($f);
        $code{$1} = 1 while $text =~ /strcmp\(\s*argv\[\d\]\s*,\s*"(--[a-z-]+)"\s*\)/g;
    }
    fail("no option found in src/driver") unless %code;
    my $man = slurp("$source/docs/kalo.1");
    my ($synopsis) = $man =~ /^\.SH SYNOPSIS\n(.*?)^\.SH /ms;
    my ($options) = $man =~ /^\.SH OPTIONS\n(.*?)^\.SH /ms;
    my %synopsis = map { unroff($_, 'kalo.1 SYNOPSIS') => 1 } ($synopsis // '') =~ /^\.B kalo (\\-\\-[a-z-]+)$/mg;
    my %man = map { unroff($_, 'kalo.1 OPTIONS') => 1 } ($options // '') =~ /^\.TP\n\.B (\\-\\-[a-z-]+)$/mg;
    my %readme = map { $_ => 1 } slurp("$source/README.md") =~ /`kalo (--[a-z-]+)`/g;
    for my $opt (sort keys %code) {
        fail("$opt: not in the manual page's SYNOPSIS") unless $synopsis{$opt};
        fail("$opt: not in the manual page's OPTIONS") unless $man{$opt};
        fail("$opt: not in the README as `kalo $opt`") unless $readme{$opt};
    }
    for my $opt (sort(keys %synopsis, keys %man, keys %readme)) {
        fail("$opt: documented, but the command line does not take it") unless $code{$opt};
    }
    printf "%d options\n", scalar keys %code;
}

# ---- examples --------------------------------------------------------

# Examples as lists of [command, expected output] pairs.
sub readme_examples {
    my (@examples, $block);
    for my $line (split /\n/, slurp("$source/README.md")) {
        if (!defined $block) {
            $block = [] if $line eq '```console';
            next;
        }
        if ($line eq '```') {
            push @examples, ['README', $block];
            $block = undef;
            next;
        }
        push @$block, $line;
    }
    return @examples;
}

sub man_examples {
    my (@examples, $block, $in_section);
    for my $line (split /\n/, slurp("$source/docs/kalo.1")) {
        if ($line =~ /^\.SH\s+"?([^"]*)"?/) {
            $in_section = $1 eq 'EXAMPLES';
            next;
        }
        next unless $in_section;
        if ($line eq '.nf') {
            $block = [];
            next;
        }
        next unless defined $block;
        if ($line eq '.fi') {
            push @examples, ['kalo.1', $block] if @$block && $block->[0] =~ /^\$ /;
            $block = undef;
            next;
        }
        push @$block, unroff($line, 'kalo.1 EXAMPLES');
    }
    return @examples;
}

sub check_examples {
    die "usage: docs_test.pl examples SOURCE_DIR KALO\n" unless $kalo;
    $kalo = `pwd` =~ s/\n//r . "/$kalo" unless $kalo =~ m{^/};
    my $scratch = `mktemp -d`;
    chomp $scratch;
    (my $bin = $kalo) =~ s{/[^/]*$}{};
    my $count = 0;
    for my $example (readme_examples(), man_examples()) {
        my ($doc, $lines) = @$example;
        fail("$doc: an example that does not start with a command") unless $lines->[0] =~ /^\$ /;
        system('rm', '-rf', "$scratch/x") == 0 or die;
        mkdir("$scratch/x") or die;
        system('mkdir', '-p', "$scratch/x/build/bin") == 0 or die;
        symlink($kalo, "$scratch/x/build/bin/kalo") or die;
        symlink("$source/examples", "$scratch/x/examples") or die;
        my @steps;
        for my $line (@$lines) {
            if ($line =~ /^\$ (.*)/) {
                push @steps, [$1, []];
            } else {
                push @{$steps[-1][1]}, $line;
            }
        }
        for my $step (@steps) {
            my ($command, $want) = @$step;
            $count++;
            open(my $sh, '>', "$scratch/step.sh") or die;
            print $sh "cd \"$scratch/x\" || exit 1\nPATH=\"$bin:\$PATH\"\nexec 2>&1\n$command\n";
            close($sh);
            my $got = `bash "$scratch/step.sh" </dev/null` // '';
            $got =~ s/[ \t]+$//mg;
            my $expected = join '', map { s/[ \t]+$//r . "\n" } @$want;
            fail("$doc: \$ $command\n--- shown ---\n$expected--- printed ---\n$got---")
              if $got ne $expected;
        }
    }
    system('rm', '-rf', $scratch);
    fail("no example found") unless $count;
    print "$count commands run\n";
}

# ---- api -------------------------------------------------------------

# A declaration with its blanks made single, none inside the parentheses'
# edges, and the export mark left out.
sub normal_declaration {
    my ($d) = @_;
    $d =~ s/\bKALO_API\s+//g;
    $d =~ s/\s+/ /g;
    $d =~ s/\( /(/g;
    $d =~ s/ \)/)/g;
    $d =~ s/^ | $//g;
    return $d;
}

# The header's typedefs and prototypes, in order.
sub header_declarations {
    my $text = slurp("$source/include/kalo.h");
    $text =~ s{/\*.*?\*/}{}gs;
    $text =~ s/^\s*#.*$//mg;
    $text =~ s/extern "C" \{|^\}$//mg;
    return map { normal_declaration($_ . ';') } grep { /\S/ } split /;/, $text;
}

sub check_api {
    my @header = header_declarations();
    my (@man, $in, $name, $part);
    for my $line (split /\n/, slurp("$source/docs/kalo.3")) {
        if ($line =~ /^\.SH\s+"?([^"]*)"?/) {
            $in = $1;
            next;
        }
        $name .= " $line" if ($in // '') eq 'NAME';
        next unless ($in // '') eq 'SYNOPSIS' && $line =~ /^\.B\s+(.*)$/;
        my $text = $1;
        next if $text =~ /^#include/;
        $text =~ s/^"(.*)"$/$1/;
        $part .= ' ' . unroff($text, 'kalo.3 SYNOPSIS');
        if ($part =~ /;\s*$/) {
            push @man, normal_declaration($part);
            $part = undef;
        }
    }
    fail("kalo.h: no declaration found") unless @header;
    my $n = @header > @man ? @header : @man;
    for my $i (0 .. $n - 1) {
        my ($h, $m) = ($header[$i] // '(none)', $man[$i] // '(none)');
        fail("declaration " . ($i + 1) . " differs:\n  kalo.h: $h\n  kalo.3: $m") if $h ne $m;
    }
    for my $d (@header) {
        next unless $d =~ /\b(kalo_\w+)\(/ && $d !~ /^typedef/;
        fail("kalo.3: NAME does not name $1") unless ($name // '') =~ /\b\Q$1\E\b/;
    }
    printf "%d declarations\n", scalar @header;
}

if ($mode eq 'list') {
    my %code = code_messages();
    for my $msg (sort { $code{$a}[0] <=> $code{$b}[0] || $a cmp $b } keys %code) {
        print "$code{$msg}[0]  $msg  ($code{$msg}[1])\n";
    }
} elsif ($mode eq "messages") {
    check_messages();
    check_options();
} elsif ($mode eq 'api') {
    check_api();
} elsif ($mode eq 'examples') {
    check_examples();
} else {
    die "unknown mode $mode\n";
}
exit $failed;
