#!/usr/bin/env bash
# Compiles headers of the tree on their own (syntax only), so that each one
# includes what it uses instead of leaning on a precompiled header or on the
# includes of the file that happens to come first.
#   check-headers.sh <source folder> <flags file> <compiler> [<work folder>]
# The flags file holds the compiler options, one a line.
#
# Every header costs a parse of the C++ library (and of Qt for one that uses
# it), about a second of a core each: checking all of them on every run took
# minutes of a 2-core machine. The tree on the base passed this check when it
# landed, so by default only the headers a change can break are compiled:
# the headers changed against the base (uncommitted and new files included)
# and every header that includes one of them, directly or through other
# headers of the tree. They are compiled as they stand, without a precompiled
# header, so they must include every Qt header they use too. The base is the
# merge base with origin/main, else with the local main branch, else the
# previous commit.
# Without git history, and with KIV_HEADERS_FULL=1, every header is checked:
# headers that use Qt (they or a header of the tree they include directly
# name a Qt header) against a precompiled header of the Qt headers the tree
# names (none of ours: one that leans on another header of this tree without
# including it still fails), the others as they stand; KIV_HEADERS_FULL=2
# checks every header without a precompiled header (the slow, complete
# check), as does a failure to build the precompiled header. A precompiled
# header of the C++ library costs as much to load as a Qt-free header costs to
# parse, so there is none for those.
set -u
src=$1 flags_file=$2 cxx=$3 work=${4:-}
mapfile -t flags < "$flags_file"
# Folders the test programs are told by their build.
flags+=('-DKIV_ARTIFACT_DIR="artifacts"' '-DKIV_SHELL_FAKE_DIR="fakes"')
jobs=$(nproc 2> /dev/null || echo 2)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[ -n "$work" ] || work=$tmp
mkdir -p "$work"
(cd "$src" && find . -path ./.git -prune -o -path './out*' -prune -o -path '*/tests/golden' -prune -o -name '*.h' -print | sed 's|^\./||' | sort) > "$tmp/all"
count=$(wc -l < "$tmp/all")
export cxx src

# check <header list> <extra compiler options...>: prints the failing headers.
check() {
  local list=$1
  shift
  xargs -a "$list" -P "$jobs" -I{} sh -c '
    header=$1
    shift
    if ! out=$(cd "$src" && printf "#include \"%s\"\n" "$header" | "$cxx" "$@" -x c++ -fsyntax-only - 2>&1); then
      printf "== %s\n%s\n" "$header" "$out" >&2
      echo "$header"
    fi' sh {} "$@" "${flags[@]}"
}

# changed_headers: the headers changed against the base, and every header
# that includes one of them, directly or through others.
changed_headers() {
  git -C "$src" rev-parse --git-dir > /dev/null 2>&1 || return 1
  local base="" head ref
  head=$(git -C "$src" rev-parse -q --verify HEAD) || return 1
  for ref in origin/main main; do
    git -C "$src" rev-parse -q --verify "$ref" > /dev/null || continue
    base=$(git -C "$src" merge-base HEAD "$ref" 2> /dev/null || true)
    [ "$base" = "$head" ] && base=""
    [ -n "$base" ] && break
  done
  [ -n "$base" ] || base=$(git -C "$src" rev-parse -q --verify HEAD~1 2> /dev/null || true)
  [ -n "$base" ] || return 1
  {
    git -C "$src" diff --name-only --diff-filter=d "$base" -- '*.h'
    git -C "$src" ls-files --others --exclude-standard -- '*.h'
  } | sort -u | grep -Fxf "$tmp/all" > "$tmp/selected" || true
  # Headers of this tree include each other by their path from the top.
  cp "$tmp/selected" "$tmp/new"
  while [ -s "$tmp/new" ]; do
    sed 's/^/#include "/; s/$/"/' "$tmp/new" > "$tmp/patterns"
    (cd "$src" && xargs -a "$tmp/all" grep -lFf "$tmp/patterns" 2> /dev/null) | sort -u > "$tmp/includers"
    sort -u "$tmp/selected" -o "$tmp/selected"
    comm -23 "$tmp/includers" "$tmp/selected" > "$tmp/new"
    cat "$tmp/new" >> "$tmp/selected"
  done
  sort -u "$tmp/selected"
}

# uses_qt: the headers of the list on stdin that use Qt, as kiv_sources_use_qt sees it.
qt_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q'
uses_qt() {
  local h inc
  while IFS= read -r h; do
    if grep -q "$qt_include" "$src/$h"; then
      echo "$h"
      continue
    fi
    while IFS= read -r inc; do
      if [ -f "$src/$inc" ] && grep -q "$qt_include" "$src/$inc"; then
        echo "$h"
        break
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$h")
  done
}

full=${KIV_HEADERS_FULL:-0}
if [ "$full" = 0 ]; then
  if changed_headers > "$tmp/changed"; then
    failed=$(check "$tmp/changed" | wc -l)
    echo "$(wc -l < "$tmp/changed") of $count headers changed or including a changed one, checked" \
      "without a precompiled header ($failed failed; KIV_HEADERS_FULL=1 checks all)"
    [ "$failed" -eq 0 ]
    exit
  fi
  echo "no git history: checking every header"
  full=1
fi

if [ "$full" = 1 ]; then
  # The precompiled header: every Qt include of the tree's headers.
  (cd "$src" && xargs -a "$tmp/all" grep -h "$qt_include" |
    sed 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*//; s/>.*/>/' | sort -u |
    sed 's/^/#include /') > "$tmp/qt.h"
  if ! cmp -s "$tmp/qt.h" "$work/qt.h" || [ ! -f "$work/qt.h.gch" ] ||
    ! cmp -s "$flags_file" "$work/flags.txt"; then
    cp "$tmp/qt.h" "$work/qt.h"
    rm -f "$work/qt.h.gch"
    if "$cxx" "${flags[@]}" -x c++-header "$work/qt.h" -o "$work/qt.h.gch.new" 2> "$tmp/pch.log"; then
      mv "$work/qt.h.gch.new" "$work/qt.h.gch"
      cp "$flags_file" "$work/flags.txt"
    else
      cat "$tmp/pch.log" >&2
      echo "the precompiled Qt header did not build: checking every header without it"
      full=2
    fi
  fi
fi

if [ "$full" != 1 ]; then
  failed=$(check "$tmp/all" | wc -l)
  echo "$count headers checked without a precompiled header, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

uses_qt < "$tmp/all" > "$tmp/qt"
grep -vxFf "$tmp/qt" "$tmp/all" > "$tmp/plain" || true
# -Werror=invalid-pch: a precompiled header that does not fit must not quietly
# turn into a slow parse.
failed_qt=$(check "$tmp/qt" -include "$work/qt.h" -Winvalid-pch -Werror=invalid-pch | wc -l)
failed_plain=$(check "$tmp/plain" | wc -l)
echo "$count headers: $(wc -l < "$tmp/qt") using Qt checked against a precompiled Qt header ($failed_qt failed)," \
  "$(wc -l < "$tmp/plain") checked as they stand ($failed_plain failed)"
[ $((failed_qt + failed_plain)) -eq 0 ]
