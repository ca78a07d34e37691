#!/usr/bin/perl
# Holds the README and the manual page to the program.  What the code says
# is read by tools/code_tables.pl, from the code's own tables.
#
#   docs_test.pl messages SOURCE_DIR
#     The table of messages and exit statuses must be the same in both
#     documents, row for row, and its messages must be exactly those that
#     the code under src/ ends a run with, each with the code's status.
#
#   docs_test.pl options SOURCE_DIR
#     Every option of option_table (src/driver/options.h) must stand in the
#     manual page's SYNOPSIS and OPTIONS and in the README as `kalo --name`,
#     and nothing else there may look like one; every variable of
#     environment_table in the manual page's ENVIRONMENT and in the README
#     as `NAME=`, and nothing else there; and the code reads (getenv)
#     exactly the variables of that table.
#
#   docs_test.pl language SOURCE_DIR
#     The puzzle language as both documents describe it: the operators,
#     the relations and the illegal bytes are those of operator_table and
#     the scanner's byte classes, in the table's order.
#
#   docs_test.pl report SOURCE_DIR
#     The report's heading and the closing lines as the documents quote
#     them are those of src/solve/report_format.h: the manual page's
#     description of standard output and the README's, and the library's
#     page for the closing line of a limit.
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
#   docs_test.pl write-examples SOURCE_DIR KALO
#     Writes what each example prints in place of the lines shown under it,
#     in the README and the manual page (make regen-cases).
#
# Only perl-base is used, which every Debian system has.
use strict;
use warnings;

my ($mode, $source, $kalo) = @ARGV;
die "usage: docs_test.pl messages|options|language|report|list|api|examples|write-examples SOURCE_DIR [KALO]\n" unless $mode && $source;
chomp($source = `cd "$source" && pwd`);  # the scratch folder links to it
require "$source/tools/code_tables.pl";
my $failed = 0;

sub fail {
    print "FAIL: @_\n";
    $failed = 1;
}

sub slurp {
    return code_tables::slurp(@_);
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

sub code_messages {
    return code_tables::messages($source, \&fail);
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

# The text of the manual page's section NAME.
sub man_section {
    my ($man, $name) = @_;
    my ($text) = $man =~ /^\.SH \Q$name\E\n(.*?)(?=^\.SH |\z)/ms;
    return $text // '';
}

sub check_options {
    my ($options, $environment, $read) = code_tables::options($source);
    my %code = map { $_->{name} => 1 } @$options;
    my $man = slurp("$source/docs/kalo.1");
    my $readme = slurp("$source/README.md");
    my %synopsis = map { unroff($_, 'kalo.1 SYNOPSIS') => 1 } man_section($man, 'SYNOPSIS') =~ /^\.B kalo (\\-\\-[a-z-]+)/mg;
    my %man = map { unroff($_, 'kalo.1 OPTIONS') => 1 } man_section($man, 'OPTIONS') =~ /^\.TP\n\.BI? (\\-\\-[a-z-]+)/mg;
    my %readme = map { $_ => 1 } $readme =~ /`kalo (--[a-z-]+)/g;
    for my $opt (sort keys %code) {
        fail("$opt: not in the manual page's SYNOPSIS") unless $synopsis{$opt};
        fail("$opt: not in the manual page's OPTIONS") unless $man{$opt};
        fail("$opt: not in the README as `kalo $opt`") unless $readme{$opt};
    }
    for my $opt (sort(keys %synopsis, keys %man, keys %readme)) {
        fail("$opt: documented, but option_table has no such option") unless $code{$opt};
    }
    # The environment: the table, the code that reads it, the documents.
    my %table = map { $_->{name} => $_->{value} } @$environment;
    my %reads = map { $_->{name} => $_->{place} } @$read;
    for my $name (sort keys %reads) {
        fail("$reads{$name} reads $name, which environment_table does not list") unless exists $table{$name};
    }
    my %man_env = map { $_ => 1 } man_section($man, 'ENVIRONMENT') =~ /^\.TP\n\.B (\w+)$/mg;
    my %readme_env = map { $_ => 1 } $readme =~ /`(KALO_\w+)=/g;
    for my $name (sort keys %table) {
        fail("$name: in environment_table, but no code reads it") unless exists $reads{$name};
        fail("$name: not in the manual page's ENVIRONMENT") unless $man_env{$name};
        fail("$name: not in the README as `$name=$table{$name}`") unless $readme =~ /`\Q$name=$table{$name}\E`/;
    }
    for my $name (sort(keys %man_env, keys %readme_env)) {
        fail("$name: documented, but environment_table has no such variable") unless exists $table{$name};
    }
    printf "%d options, %d environment variables\n", scalar @$options, scalar @$environment;
}

# ---- the puzzle language -----------------------------------------------

# The items in backticks of `text`, in order.
sub backticked {
    my ($text) = @_;
    return $text =~ /`([^`]+)`/g;
}

# The bold items of roff lines (".B x", ".BR x ,"), in order.
sub bold_items {
    my ($text, $where) = @_;
    return map { unroff($_, $where) } $text =~ /^\.BR? (\S+)/mg;
}

sub same_list {
    my ($what, $got, $want) = @_;
    my ($g, $w) = (join(' ', @$got), join(' ', @$want));
    fail("$what: \"$g\", where the code has \"$w\"") if $g ne $w;
}

sub check_language {
    my @rows = code_tables::operators($source);
    my @binary = map { $_->{spelling} } grep { $_->{kind} =~ /^(arith|divide)_node$/ } @rows;
    my @prefix = map { $_->{spelling} } grep { $_->{kind} eq 'negate_node' } @rows;
    my @relations = map { $_->{spelling} } grep { $_->{kind} eq 'relation_node' } @rows;
    my (undef, undef, $illegal) = code_tables::bytes($source);
    my $printable = join '', map { chr } grep { $_ > 32 && $_ < 127 } @$illegal;
    my @control = grep { $_ < 32 || $_ == 127 } @$illegal;
    # Both documents say: byte 127 and every control character but tab,
    # line feed and carriage return (and the end marks).
    my %said = map { $_ => 1 } 0 .. 31, 127;
    delete $said{$_} for 9, 10, 13, 26;
    same_list('the illegal control bytes', \@control, [sort { $a <=> $b } keys %said]);

    my $readme = slurp("$source/README.md");
    my ($language) = $readme =~ /^## The puzzle language\n(.*?)^## /ms;
    $language //= '';
    my ($relations) = $language =~ /(one of `[^.]*)\./s;
    same_list('README, the relations', [backticked($relations // '')], \@relations);
    my ($operators) = $language =~ /^- Operators: (.*?) and parentheses\./ms;
    same_list('README, the operators', [backticked($operators // '')], [@binary, @prefix]);
    my ($bytes) = $language =~ /^- Illegal, where a token would begin: ``(.*?)``/m;
    same_list('README, the illegal bytes', [$bytes // ''], [$printable]);

    my $man = slurp("$source/docs/kalo.1");
    my ($puzzles) = $man =~ /^\.SS Puzzles\n.*?relations\n(.*?)^A condition is/ms;
    same_list('kalo.1, the relations', [bold_items($puzzles // '', 'kalo.1 Puzzles')], \@relations);
    my ($ops) = $man =~ /^\.SS Operators\n(.*?)^\.PP/ms;
    same_list('kalo.1, the operators', [bold_items($ops // '', 'kalo.1 Operators')], [@binary, @prefix]);
    my ($chars) = $man =~ /^\.SS Characters\n.*?^The bytes\n\.BR (\S+) ,$/ms;
    same_list('kalo.1, the illegal bytes', [unroff($chars // '', 'kalo.1 Characters')], [$printable]);
    printf "%d operators, %d relations, %d illegal bytes\n", @binary + @prefix, scalar @relations,
        scalar @$illegal;
}

# ---- the report ------------------------------------------------------

sub check_report {
    my %texts = code_tables::report_texts($source);
    my ($found, $none, $limit) = map { $texts{$_} =~ s/\n$//r } qw(closing_found closing_none closing_limit);
    (my $heading_end = $texts{report_heading_end}) =~ s/\n$//;
    my $readme = slurp("$source/README.md");
    my ($output) = $readme =~ /^## Output\n(.*?)^## /ms;
    for my $line ($found, $none) {
        fail("README, Output: the closing line \"$line\" is not quoted") unless ($output // '') =~ /`\Q$line\E`/;
    }
    fail("README: the closing line at a limit, \"$limit\", is not quoted") unless $readme =~ /`\Q$limit\E`/;
    my $man = slurp("$source/docs/kalo.1");
    my ($described) = $man =~ /^(The standard output stream receives.*?)^\.SH /ms;
    my @bold = map { unroff($_, 'kalo.1') } ($described // '') =~ /^\.B (.*)$/mg;
    for my $line ($found, $none) {
        fail("kalo.1: the closing line \"$line\" is not quoted where standard output is described")
          unless grep { $_ eq $line } @bold;
    }
    fail("kalo.1: the heading is not shown as .BI \"$texts{report_heading}\" n $heading_end")
      unless ($described // '') =~ /^\.BI "\Q$texts{report_heading}\E" n \Q$heading_end\E$/m;
    my @library = map { unroff($_, 'kalo.3') } slurp("$source/docs/kalo.3") =~ /^\.BR? (.*)$/mg;
    for my $line ($found, $limit) {
        fail("kalo.3: the closing line \"$line\" is not quoted") unless grep { /^"?\Q$line\E"?( |$)/ } @library;
    }
    print "the report's heading and 3 closing lines\n";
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

# A scratch folder that holds build/bin/kalo and examples/ as the source
# tree does, made again for each example.
my ($scratch, $bin);

sub run_example {
    my (@commands) = @_;
    die "usage: docs_test.pl examples|write-examples SOURCE_DIR KALO\n" unless $kalo;
    if (!defined $scratch) {
        $kalo = `pwd` =~ s/\n//r . "/$kalo" unless $kalo =~ m{^/};
        chomp($scratch = `mktemp -d`);
        ($bin = $kalo) =~ s{/[^/]*$}{};
    }
    system('rm', '-rf', "$scratch/x") == 0 or die;
    system('mkdir', '-p', "$scratch/x/build/bin") == 0 or die;
    symlink($kalo, "$scratch/x/build/bin/kalo") or die;
    symlink("$source/examples", "$scratch/x/examples") or die;
    my @outputs;
    for my $command (@commands) {
        open(my $sh, '>', "$scratch/step.sh") or die;
        print $sh "cd \"$scratch/x\" || exit 1\nPATH=\"$bin:\$PATH\"\nexec 2>&1\n$command\n";
        close($sh);
        my $got = `bash "$scratch/step.sh" </dev/null` // '';
        $got =~ s/[ \t]+$//mg;
        push @outputs, $got;
    }
    return @outputs;
}

# An example's lines as [command, shown lines] steps.
sub example_steps {
    my ($lines) = @_;
    my @steps;
    for my $line (@$lines) {
        if ($line =~ /^\$ (.*)/) {
            push @steps, [$1, []];
        } else {
            push @{$steps[-1][1]}, $line;
        }
    }
    return @steps;
}

sub check_examples {
    my $count = 0;
    for my $example (readme_examples(), man_examples()) {
        my ($doc, $lines) = @$example;
        if ($lines->[0] !~ /^\$ /) {
            fail("$doc: an example that does not start with a command");
            next;
        }
        my @steps = example_steps($lines);
        my @got = run_example(map { $_->[0] } @steps);
        for my $i (0 .. $#steps) {
            my ($command, $want) = @{$steps[$i]};
            $count++;
            my $expected = join '', map { s/[ \t]+$//r . "\n" } @$want;
            fail("$doc: \$ $command\n--- shown ---\n$expected--- printed ---\n$got[$i]---")
              if $got[$i] ne $expected;
        }
    }
    system('rm', '-rf', $scratch) if defined $scratch;
    fail("no example found") unless $count;
    print "$count commands run\n";
}

# A line of text as roff shows it, with the escapes that unroff reads.
sub roff {
    my ($line) = @_;
    $line =~ s/\\/\\e/g;
    $line =~ s/-/\\-/g;
    $line =~ s/'/\\(aq/g;
    $line =~ s/"/\\(dq/g;
    $line =~ s/`/\\(ga/g;
    return $line =~ /^\./ ? "\\&$line" : $line;
}

# The lines of one example with what each command prints under it: `raw`
# the example's lines as the document has them, `shown` as they read.
sub rewritten_example {
    my ($raw, $shown, $escape) = @_;
    my @steps = example_steps($shown);
    my @got = run_example(map { $_->[0] } @steps);
    my @out;
    for my $i (0 .. $#$raw) {
        next unless $shown->[$i] =~ /^\$ /;
        push @out, $raw->[$i];
        push @out, map { $escape->($_) } split /\n/, shift(@got), -1;
        pop @out if $out[-1] eq '';  # the output's last line end
    }
    return @out;
}

sub write_document {
    my ($path, $text) = @_;
    open(my $fh, '>', $path) or die "cannot write $path: $!\n";
    print $fh $text;
    close($fh);
}

sub write_examples {
    my (@readme, $block);
    for my $line (split /\n/, slurp("$source/README.md"), -1) {
        if (defined $block) {
            if ($line eq '```') {
                push @readme, rewritten_example($block, $block, sub { $_[0] }), $line;
                $block = undef;
            } else {
                push @$block, $line;
            }
            next;
        }
        push @readme, $line;
        $block = [] if $line eq '```console';
    }
    write_document("$source/README.md", join("\n", @readme));
    my (@man, $in_section, $raw);
    for my $line (split /\n/, slurp("$source/docs/kalo.1"), -1) {
        if (defined $raw) {
            if ($line eq '.fi') {
                my @shown = map { unroff($_, 'kalo.1 EXAMPLES') } @$raw;
                push @man, @shown && $shown[0] =~ /^\$ / ? rewritten_example($raw, \@shown, \&roff) : @$raw;
                push @man, $line;
                $raw = undef;
            } else {
                push @$raw, $line;
            }
            next;
        }
        $in_section = $1 eq 'EXAMPLES' if $line =~ /^\.SH\s+"?([^"]*)"?/;
        push @man, $line;
        $raw = [] if $in_section && $line eq '.nf';
    }
    write_document("$source/docs/kalo.1", join("\n", @man));
    system('rm', '-rf', $scratch) if defined $scratch;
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
} elsif ($mode eq 'options') {
    check_options();
} elsif ($mode eq 'language') {
    check_language();
} elsif ($mode eq 'report') {
    check_report();
} elsif ($mode eq 'api') {
    check_api();
} elsif ($mode eq 'examples') {
    check_examples();
} elsif ($mode eq 'write-examples') {
    write_examples();
} else {
    die "unknown mode $mode\n";
}
exit $failed;
