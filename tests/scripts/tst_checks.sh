#!/usr/bin/env bash
# The tree's own checks fail on the slips they are there for: each runs on a small planted tree,
# once clean and once with the slip, and must pass the first and fail the second, naming the slip.
#   tst_checks.sh <scripts folder>
set -uo pipefail
scripts=$(cd "${1:?usage: tst_checks.sh <scripts folder>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <pass|fail> <text the output must hold, or ""> <command...>
expect() {
  local want=$1 text=$2 out rc
  shift 2
  out=$("$@" 2>&1)
  rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -eq 0 ]; } ||
     { [ -n "$text" ] && [[ $out != *"$text"* ]]; }; then
    printf 'FAIL: %s (expected to %s%s), exit %d:\n%s\n' "$*" "$want" "${text:+, saying \"$text\"}" $rc "$out"
    failures=$((failures + 1))
  else
    printf 'PASS: %s %s\n' "$want" "$*"
  fi
}

header() { # header <file> <included...>
  mkdir -p "$(dirname "$1")"
  local f=$1
  shift
  { echo '#pragma once'; for i in "$@"; do echo "#include \"$i\""; done; } >"$f"
}

# Folders: a -> b -> c is a layering, c -> a closes a cycle of three, which no pair shows.
tree=$work/layers
header "$tree/src/a/A.h" b/B.h
header "$tree/src/b/B.h" c/C.h
header "$tree/src/c/C.h"
expect pass "" "$scripts/check-layers.sh" --root "$tree"
header "$tree/src/c/C.h" a/A.h
expect fail "folders of src/ form a cycle: a -> b -> c -> a" "$scripts/check-layers.sh" --root "$tree"
header "$tree/src/c/C.h"
# Areas of services: the same through three areas.
header "$tree/src/services/x/X.h" services/y/Y.h
header "$tree/src/services/y/Y.h" services/z/Z.h
header "$tree/src/services/z/Z.h" services/x/X.h
expect fail "areas of src/services form a cycle: services/x -> services/y -> services/z -> services/x" \
  "$scripts/check-layers.sh" --root "$tree"
header "$tree/src/services/z/Z.h"
# Files of one folder, each header with its source: P.cpp uses Q, Q.cpp uses P.
header "$tree/src/a/P.h"
header "$tree/src/a/Q.h"
printf '#include "a/P.h"\n#include "a/Q.h"\n' >"$tree/src/a/P.cpp"
expect pass "" "$scripts/check-layers.sh" --root "$tree"
printf '#include "Q.h"\n#include "P.h"\n' >"$tree/src/a/Q.cpp"
expect fail "files of one folder form a cycle: a/P -> a/Q -> a/P" "$scripts/check-layers.sh" --root "$tree"

# Settings keys: a constant passes, a literal key in a named or a temporary settings object fails,
# and so does a literal settings file name; the same texts in comments or elsewhere do not.
keys=$work/keys/src
mkdir -p "$keys"
cat >"$keys/Keys.h" <<'CPP'
#pragma once
inline constexpr QLatin1StringView kFileName{"configu.ini"};
inline constexpr QLatin1StringView kVolume{"vol"};
CPP
cat >"$keys/Good.cpp" <<'CPP'
// "configu.ini" keeps "vol": user.value(QStringLiteral("vol"))
void good(QVariantMap map)
{
    MyIni user(nullptr, g_userIniPath());
    user.setValue(kVolume, QStringLiteral("5"));
    map.value(QStringLiteral("vol"));
}
CPP
expect pass "" "$scripts/check-settings-keys.sh" "$keys"
cat >"$keys/Named.cpp" <<'CPP'
void named()
{
    QSettings registry(QStringLiteral("kvr"), QStringLiteral("vyoplayer"));
    registry.setValue(QStringLiteral("lrcVisible"), true);
}
CPP
expect fail 'Named.cpp:4: a literal key: registry.setValue(QStringLiteral("lrcVisible"' \
  "$scripts/check-settings-keys.sh" "$keys"
rm "$keys/Named.cpp"
cat >"$keys/Temporary.cpp" <<'CPP'
void temporary()
{
    MyIni(nullptr, g_userIniPath())
        .setValue("ShowGeCi", QStringLiteral("1"));
}
CPP
expect fail 'Temporary.cpp:3: a literal key' "$scripts/check-settings-keys.sh" "$keys"
rm "$keys/Temporary.cpp"
printf 'QString path() { return g_sAppDir + QStringLiteral("/config.ini"); }\n' >"$keys/File.cpp"
expect fail 'File.cpp:1: a literal file name: "/config.ini"' "$scripts/check-settings-keys.sh" "$keys"

# Self-contained files: a source that leans on an include it does not make, and a header that
# compiles only after another, fail; with their includes they pass.
if command -v jq >/dev/null && command -v c++ >/dev/null; then
  alone=$work/alone
  mkdir -p "$alone/src/a" "$alone/build"
  printf '#pragma once\n#include <string>\ninline std::string name() { return "a"; }\n' >"$alone/src/a/Name.h"
  printf '#include "a/Name.h"\nint size() { return int(name().size()); }\n' >"$alone/src/a/Size.cpp"
  printf '[{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -I%s -o Size.o -c %s"}]\n' \
    "$alone/build" "$alone/src/a/Size.cpp" "$alone/src" "$alone/src/a/Size.cpp" >"$alone/build/compile_commands.json"
  expect pass "" "$scripts/check-self-contained.sh" "$alone/build" "$alone/src"
  printf '#pragma once\ninline std::string name() { return "a"; }\n' >"$alone/src/a/Name.h"
  printf '#include <string>\n#include "a/Name.h"\nint size() { return int(name().size()); }\n' >"$alone/src/a/Size.cpp"
  expect fail "a/Name.h does not compile alone" "$scripts/check-self-contained.sh" "$alone/build" "$alone/src"
  printf '#pragma once\n#include <string>\ninline std::string name() { return "a"; }\n' >"$alone/src/a/Name.h"
  printf '#include "a/Name.h"\nint size() { return int(std::vector<int>{1}.size() + name().size()); }\n' \
    >"$alone/src/a/Size.cpp"
  expect fail "a/Size.cpp does not compile without the precompiled header" \
    "$scripts/check-self-contained.sh" "$alone/build" "$alone/src"
  # A library compiled in batches (CMake's unity build) is listed by its batch files alone, each
  # with the precompiled header that hides the slip: the file inside is still checked on its own.
  batch=$alone/build/CMakeFiles/a.dir/Unity
  mkdir -p "$batch"
  printf '#include <vector>\n' >"$alone/build/cmake_pch.hxx"
  printf '/* generated by CMake */\n\n#include "%s"\n\n' "$alone/src/a/Size.cpp" >"$batch/unity_0_cxx.cxx"
  printf '[{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -I%s -include %s -o unity_0.o -c %s"}]\n' \
    "$alone/build" "$batch/unity_0_cxx.cxx" "$alone/src" "$alone/build/cmake_pch.hxx" "$batch/unity_0_cxx.cxx" \
    >"$alone/build/compile_commands.json"
  expect fail "a/Size.cpp does not compile without the precompiled header" \
    "$scripts/check-self-contained.sh" "$alone/build" "$alone/src"
  printf '#include "a/Name.h"\n#include <vector>\nint size() { return int(std::vector<int>{1}.size() + name().size()); }\n' \
    >"$alone/src/a/Size.cpp"
  expect pass "" "$scripts/check-self-contained.sh" "$alone/build" "$alone/src"
else
  echo "SKIP: the self-contained check needs jq and c++"
fi

[ $failures -eq 0 ] && echo "tst_checks: all passed" || echo "tst_checks: $failures failed"
exit $((failures > 0))
