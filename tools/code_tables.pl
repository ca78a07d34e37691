#!/usr/bin/perl
# Reads the code's own tables of what a user sees, as the source states
# them, for the documents' test (tests/docs/docs_test.pl) and the page's
# build (web/build.mjs), so that neither keeps a copy:
#
#   code_tables.pl messages SOURCE_DIR
#     STATUS, MESSAGE, PLACE: every message that the code ends a run with,
#     found at its `fatal` (or `end_with`) under src/, with its status.
#   code_tables.pl operators SOURCE_DIR
#     SYMBOL, KIND, ARITY, COLUMN, SPELLING, HOLDS, CODE: the rows of
#     operator_table (src/common/tree.h), in code order.
#   code_tables.pl bytes SOURCE_DIR
#     word FIRST LAST, a range of the bytes of a number word; blank BYTE, a
#     blank; illegal BYTE, a byte that no token may begin with (all that
#     are not blanks, word bytes or the bytes of an operator's spelling;
#     the end marks, 26 and 255, neither).  From src/scan/scan_tables.cc
#     and the operators.
#   code_tables.pl report SOURCE_DIR
#     NAME, TEXT: the texts of a report (src/solve/report_format.h), each
#     with its escapes as C writes them.
#   code_tables.pl options SOURCE_DIR
#     option NAME VALUE PLACE CODE; environment NAME VALUE: the rows of
#     src/driver/options.h.  environment-read NAME PLACE: a variable that
#     the code under src/ reads (std::getenv).
#
# One row a line, its fields parted by tabs.  A table that is not found, or
# a row that does not read, ends it with status 1 and says where.  Only
# perl-base is used, which every Debian system has.
use strict;
use warnings;

package code_tables;

sub slurp {
    my ($path) = @_;
    open(my $fh, '<', $path) or die "code_tables: cannot read $path: $!\n";
    local $/;
    my $text = <$fh>;
    close($fh);
    return $text;
}

my $literal = qr/"((?:[^"\\]|\\.)*)"/;

# The C escapes of a literal's text.
sub unescape {
    my ($text, $where) = @_;
    my %escapes = (n => "\n", t => "\t", '\\' => '\\', '"' => '"');
    $text =~ s/\\(.)/exists $escapes{$1} ? $escapes{$1} : die("code_tables: $where: an escape it does not know: \\$1\n")/ge;
    return $text;
}

# The text of `file` from the line that starts with `start` up to the next
# line that starts "};".
sub table_text {
    my ($source, $file, $start) = @_;
    my $text = slurp("$source/$file");
    my ($table) = $text =~ /^\Q$start\E.*?\n(.*?)^\};/ms
        or die "code_tables: $file: no table that starts \"$start\"\n";
    $table =~ s{//[^\n]*}{}g;  # comments
    return $table;
}

# ---- messages ----------------------------------------------------------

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

# The messages that the code ends a run with: message => [status, place],
# found in every source file under src/.  A message is passed to `fatal` or
# `end_with` (after the run's output) as a literal; or it is a literal given
# to a function whose parameter goes to `fatal`; or it is built from
# literals and names into a variable that goes to `fatal` (each name then
# stands as NAME).  What it cannot tell is given to `fail`.
sub messages {
    my ($source, $fail) = @_;
    my @files = split /\n/, `find "$source/src" -type f \\( -name '*.cc' -o -name '*.h' \\) | sort`;
    my (%text, @all);
    for my $f (@files) {
        my @lines = split /\n/, slurp($f);
        s{(^|[\s;{}])//.*$}{$1} for @lines;  # comments
        $text{$f} = \@lines;
    }
    my $message = qr/^(?:[A-Z][a-z]* error[:.]|Error: )/;
    my %found;
    my $note = sub {
        my ($msg, $status, $where) = @_;
        if (exists $found{$msg} && $found{$msg}[0] != $status) {
            $fail->("$msg: status $found{$msg}[0] at $found{$msg}[1], $status at $where");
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
                    $fail->("$where: cannot tell the status of \"$msg\" given to $call()");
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
                    $fail->("$where: cannot tell the status of \"$msg\"");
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
                $fail->("$short:" . ($i + 1) . ": \"$lit\" looks like a message, but reaches no fatal");
            }
        }
    }
    return %found;
}

# ---- operators ---------------------------------------------------------

# The rows of operator_table, in order: hashes of symbol, kind, arity,
# column, spelling, holds, code.
sub operators {
    my ($source) = @_;
    my $table = table_text($source, 'src/common/tree.h', 'inline constexpr operator_info operator_table');
    my @rows;
    for my $line (split /\n/, $table) {
        next unless $line =~ /\S/;
        $line =~ /^\s*\{(\w+),\s*(\w+),\s*(\d+),\s*(\w+),\s*$literal,\s*(\w+),\s*(\w+)\},\s*$/
            or die "code_tables: src/common/tree.h: an operator row that does not read: $line\n";
        push @rows, {symbol => $1, kind => $2, arity => $3, column => $4,
                     spelling => unescape($5, 'operator_table'), holds => $6, code => $7};
    }
    die "code_tables: src/common/tree.h: operator_table has no row\n" unless @rows;
    return @rows;
}

# ---- bytes -------------------------------------------------------------

# A character literal or a number of scan_tables.cc, as a byte.
sub byte_of {
    my ($c) = @_;
    my %escapes = ('\\t' => 9, '\\n' => 10, '\\r' => 13, '\\\\' => 92, "\\'" => 39);
    return $1 if $c =~ /^(\d+)$/;
    return ord($1) if $c =~ /^'([^\\'])'$/;
    return $escapes{$1} if $c =~ /^'(\\.)'$/ && exists $escapes{$1};
    die "code_tables: src/scan/scan_tables.cc: a byte that does not read: $c\n";
}

# The word ranges [first, last], the blanks, and the illegal bytes, each
# in ascending order.
sub bytes {
    my ($source) = @_;
    my $byte = qr/'(?:[^\\']|\\.)'|\d+/;
    my $text = slurp("$source/src/scan/scan_tables.cc");
    my ($ranges) = $text =~ /^constexpr byte_range word_bytes\[\] = \{(.*)\};$/m
        or die "code_tables: src/scan/scan_tables.cc: no word_bytes\n";
    my @ends = map { byte_of($_) } $ranges =~ /\{($byte),\s*($byte)\}/g;
    my @word = map { [$ends[2 * $_], $ends[2 * $_ + 1]] } 0 .. $#ends / 2;
    my ($blanks) = $text =~ /^constexpr char blank_bytes\[\] = \{(.*)\};$/m
        or die "code_tables: src/scan/scan_tables.cc: no blank_bytes\n";
    my @blank = sort { $a <=> $b } map { byte_of($_) } $blanks =~ /($byte)/g;
    die "code_tables: src/scan/scan_tables.cc: no word range or no blank\n" unless @word && @blank;
    my %legal = map { $_ => 1 } @blank, 26, 255;
    for my $r (@word) {
        $legal{$_} = 1 for $r->[0] .. $r->[1];
    }
    for my $row (operators($source)) {
        next unless $row->{symbol} ne 'num_t' && $row->{symbol} ne 'uminus' && $row->{spelling} ne '';
        $legal{ord($_)} = 1 for split //, $row->{spelling};
    }
    my @illegal = grep { !$legal{$_} } 0 .. 255;
    return (\@word, \@blank, \@illegal);
}

# ---- the report --------------------------------------------------------

# The report's texts by name (heading, items, line ends, closing lines).
sub report_texts {
    my ($source) = @_;
    my $file = 'src/solve/report_format.h';
    my %texts;
    for my $line (split /\n/, slurp("$source/$file")) {
        $texts{$1} = unescape($2, $file) if $line =~ /^inline constexpr std::string_view (\w+) = $literal;$/;
    }
    for my $name (qw(report_heading report_heading_end item_equals item_end assignment_end report_end
                     closing_found closing_none closing_limit)) {
        die "code_tables: $file: no text $name\n" unless exists $texts{$name};
    }
    return %texts;
}

# ---- options -----------------------------------------------------------

# The rows of option_table and environment_table, and the variables that
# the code reads: (options, environment, read), lists of hashes.
sub options {
    my ($source) = @_;
    my (@options, @environment, @read);
    my $file = 'src/driver/options.h';
    for my $line (split /\n/, table_text($source, $file, 'inline constexpr option_info option_table')) {
        next unless $line =~ /\S/;
        $line =~ /^\s*\{$literal,\s*$literal,\s*(\w+),\s*(\w+)\},\s*$/
            or die "code_tables: $file: an option row that does not read: $line\n";
        push @options, {name => $1, value => $2, place => $3, code => $4};
    }
    for my $line (split /\n/, table_text($source, $file, 'inline constexpr environment_info environment_table')) {
        next unless $line =~ /\S/;
        $line =~ /^\s*\{$literal,\s*$literal\},\s*$/
            or die "code_tables: $file: an environment row that does not read: $line\n";
        push @environment, {name => $1, value => $2};
    }
    for my $f (split /\n/, `find "$source/src" -type f \\( -name '*.cc' -o -name '*.h' \\) | sort`) {
        (my $short = $f) =~ s{^\Q$source\E/}{};
        my $n = 0;
        for my $line (split /\n/, slurp($f)) {
            $n++;
            push @read, {name => $1, place => "$short:$n"} while $line =~ /\bgetenv\(\s*"(\w+)"\s*\)/g;
        }
    }
    die "code_tables: $file: no option\n" unless @options;
    return (\@options, \@environment, \@read);
}

# ---- as a command ------------------------------------------------------

sub main {
    my ($mode, $source) = @_;
    die "usage: code_tables.pl messages|operators|bytes|report|options SOURCE_DIR\n" unless $mode && $source;
    my $failed = 0;
    if ($mode eq 'messages') {
        my %found = messages($source, sub { print STDERR "code_tables: @_\n"; $failed = 1; });
        for my $msg (sort { $found{$a}[0] <=> $found{$b}[0] || $a cmp $b } keys %found) {
            print "$found{$msg}[0]\t$msg\t$found{$msg}[1]\n";
        }
    } elsif ($mode eq 'operators') {
        print join("\t", @$_{qw(symbol kind arity column spelling holds code)}), "\n" for operators($source);
    } elsif ($mode eq 'bytes') {
        my ($word, $blank, $illegal) = bytes($source);
        print "word\t$_->[0]\t$_->[1]\n" for @$word;
        print "blank\t$_\n" for @$blank;
        print "illegal\t$_\n" for @$illegal;
    } elsif ($mode eq 'report') {
        my %texts = report_texts($source);
        for my $name (sort keys %texts) {
            (my $c = $texts{$name}) =~ s/\\/\\\\/g;
            $c =~ s/\n/\\n/g;
            $c =~ s/\t/\\t/g;
            print "$name\t$c\n";
        }
    } elsif ($mode eq 'options') {
        my ($options, $environment, $read) = options($source);
        print "option\t$_->{name}\t$_->{value}\t$_->{place}\t$_->{code}\n" for @$options;
        print "environment\t$_->{name}\t$_->{value}\n" for @$environment;
        print "environment-read\t$_->{name}\t$_->{place}\n" for @$read;
    } else {
        die "code_tables: unknown mode $mode\n";
    }
    return $failed;
}

package main;

exit code_tables::main(@ARGV) unless caller;
1;
