#!/usr/bin/env bash
# Settings keys and settings files are named once, by a constant: a key typed twice as text can be
# mistyped in one place, and the setting is then written under one name and read under another.
# Fails naming each settings call (value, setValue, remove, contains on a QSettings or MyIni,
# named or made on the spot) whose key is a string literal, and each literal "config.ini" or
# "configu.ini" outside a comment and outside the headers that define the constants.
#   check-settings-keys.sh [source folder, default this tree's src/]
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
find "$src" \( -name '*.cpp' -o -name '*.h' \) -not -path '*_autogen*' -print0 | sort -z |
  xargs -0 perl -e '
my $bad = 0;
my $literal = qr/(?:QStringLiteral\(|QLatin1String(?:View)?\(|QString\(|u)?"/;
for my $file (@ARGV) {
  open(my $fh, "<", $file) or die "$file: $!";
  local $/;
  my $text = <$fh>;
  close $fh;
  # Comments out, their line breaks kept, so line numbers stay right.
  $text =~ s{//[^\n]*}{}g;
  $text =~ s{/\*(.*?)\*/}{ my $c = $1; "/*" . ("\n" x ($c =~ tr/\n//)) . "*/" }gse;
  my %settings;
  $settings{$1} = 1 while $text =~ /\b(?:MyIni|QSettings)\s*[&*]?\s*(\w+)\s*[({;]/g;
  my $names = join("|", map { quotemeta } keys %settings);
  my @found;
  my $receiver = $names ? qr/(?:\b(?:$names)\b|\b(?:MyIni|QSettings)\s*\((?:[^;()]|\((?:[^;()]|\([^;()]*\))*\))*\))/
                        : qr/\b(?:MyIni|QSettings)\s*\((?:[^;()]|\((?:[^;()]|\([^;()]*\))*\))*\)/;
  while ($text =~ /($receiver\s*(?:\.|->)\s*(?:value|setValue|remove|contains)\s*\(\s*$literal[^"]*")/g) {
    push @found, [$-[0], "a literal key: $1"];
  }
  unless ($file =~ m{(?:^|/)(?:\w*Keys|UpdateShared)\.h$}) {
    while ($text =~ /("\/?configu?\.ini")/g) {
      push @found, [$-[0], "a literal file name: $1"];
    }
  }
  for my $f (sort { $a->[0] <=> $b->[0] } @found) {
    my $line = 1 + (substr($text, 0, $f->[0]) =~ tr/\n//);
    (my $what = $f->[1]) =~ s/\s+/ /g;
    print "check-settings-keys: $file:$line: $what\n";
    $bad = 1;
  }
}
exit $bad;
' && echo "check-settings-keys: every settings key and file is named by a constant"
