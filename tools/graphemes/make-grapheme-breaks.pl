#!/usr/bin/perl
# Writes src/update/GraphemeBreaks.cpp: each code point's Grapheme_Cluster_Break property and
# whether it is Extended_Pictographic, from the Unicode data Perl carries, as sorted ranges (Perl
# names the pictographic code points of no other property "ExtPict_XX").
#
#     tools/graphemes/make-grapheme-breaks.pl > src/update/GraphemeBreaks.cpp
use strict;
use warnings;
use Unicode::UCD qw(prop_invmap prop_invlist);

my %kind = (
    Other => 'Other', ExtPict_XX => 'Other', CR => 'CR', LF => 'LF', Control => 'Control', Extend => 'Extend', ZWJ => 'ZWJ',
    Regional_Indicator => 'RegionalIndicator', Prepend => 'Prepend', SpacingMark => 'SpacingMark',
    L => 'L', V => 'V', T => 'T', LV => 'LV', LVT => 'LVT',
);
my ($starts, $values) = prop_invmap('GCB');
my @pict = prop_invlist('Extended_Pictographic');
my %pictAt;
for (my $i = 0; $i < @pict; $i += 2) {
    my $end = $i + 1 < @pict ? $pict[$i + 1] : 0x110000;
    $pictAt{$_} = 1 for $pict[$i] .. $end - 1;
}
# Ranges of one property and one pictographic flag.
my @ranges;
for my $i (0 .. $#$starts) {
    my $end = $i < $#$starts ? $starts->[$i + 1] : 0x110000;
    my $k = $kind{$values->[$i]} // die "unknown value $values->[$i]";
    for my $c ($starts->[$i] .. $end - 1) {
        my $p = $pictAt{$c} ? 1 : 0;
        if (@ranges && $ranges[-1][1] eq $k && $ranges[-1][2] == $p) { next; }
        push @ranges, [$c, $k, $p];
    }
}
printf "// Written by tools/graphemes/make-grapheme-breaks.pl from Unicode %s; do not edit.\n",
    Unicode::UCD::UnicodeVersion();
print "#include \"update/GraphemeBreaks.h\"\n\n";
print "namespace kx {\n\n";
printf "const GraphemeRange kGraphemeRanges[%d] = {\n", scalar @ranges;
for my $r (@ranges) {
    printf "    {0x%X, GraphemeKind::%s, %s},\n", $r->[0], $r->[1], $r->[2] ? 'true' : 'false';
}
print "};\n";
printf "const int kGraphemeRangeCount = %d;\n\n", scalar @ranges;
print "} // namespace kx\n";
