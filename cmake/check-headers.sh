#!/usr/bin/env bash
# Compiles every header of the tree on its own (syntax only), so that each one
# includes what it uses instead of leaning on a precompiled header or on the
# includes of the file that happens to come first.
#   check-headers.sh <source folder> <flags file> <compiler> [<work folder>]
# The flags file holds the compiler options, one a line.
#
# Parsing the Qt headers again for each header that uses Qt costs far more
# than the check itself, so by default:
#   1. headers that use no Qt (neither they nor a header of this tree that they
#      include directly name a Qt header) are compiled as they stand;
#   2. headers that use Qt are compiled against a precompiled header of the Qt
#      headers the tree's headers name (none of ours): one that leans on
#      another header of this tree without including it still fails;
#   3. the headers changed against the merge base with origin/main (or against
#      the previous commit; uncommitted and new files included) and the headers
#      that include one of them directly are compiled without it as well, so
#      they must also include every Qt header they use.
# A larger precompiled header (the C++ library, GoogleTest) costs more to load
# than a Qt-free header costs to parse, so there is none for those.
# KIV_HEADERS_FULL=1 checks every header without a precompiled header (the
# slow, complete check); so does a failure to build the precompiled header.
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

# changed_headers: the headers changed against the base, and their direct includers.
changed_headers() {
  git -C "$src" rev-parse --git-dir > /dev/null 2>&1 || return 1
  local base="" head
  head=$(git -C "$src" rev-parse -q --verify HEAD) || return 1
  if git -C "$src" rev-parse -q --verify origin/main > /dev/null; then
    base=$(git -C "$src" merge-base HEAD origin/main 2> /dev/null || true)
    [ "$base" = "$head" ] && base=""
  fi
  [ -n "$base" ] || base=$(git -C "$src" rev-parse -q --verify HEAD~1 2> /dev/null || true)
  [ -n "$base" ] || return 1
  {
    git -C "$src" diff --name-only --diff-filter=d "$base" -- '*.h'
    git -C "$src" ls-files --others --exclude-standard -- '*.h'
  } | sort -u > "$tmp/changed"
  cp "$tmp/changed" "$tmp/selected"
  local h
  while IFS= read -r h; do
    # Headers of this tree include each other by their path from the top.
    (cd "$src" && xargs -a "$tmp/all" grep -lF "#include \"$h\"" 2> /dev/null) >> "$tmp/selected"
  done < "$tmp/changed"
  sort -u "$tmp/selected" | grep -Fxf "$tmp/all" || true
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
if [ "$full" != 1 ]; then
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
      full=1
    fi
  fi
fi

if [ "$full" = 1 ]; then
  failed=$(check "$tmp/all" | wc -l)
  echo "$count headers checked without a precompiled header, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

uses_qt < "$tmp/all" > "$tmp/qt"
if changed_headers > "$tmp/changed_all"; then
  history=1
else
  history=0
  : > "$tmp/changed_all"
fi
# Plain: Qt-free headers, and changed headers with their includers.
sort -u "$tmp/changed_all" <(grep -vxFf "$tmp/qt" "$tmp/all") > "$tmp/plain"
nplain=$(wc -l < "$tmp/plain")
nqt=$(wc -l < "$tmp/qt")
# -Werror=invalid-pch: a precompiled header that does not fit must not quietly
# turn into a slow parse.
failed_qt=$(check "$tmp/qt" -include "$work/qt.h" -Winvalid-pch -Werror=invalid-pch | wc -l)
failed_plain=$(check "$tmp/plain" | wc -l)
echo "$count headers: $nqt using Qt checked against a precompiled Qt header ($failed_qt failed)," \
  "$nplain checked as they stand ($failed_plain failed; $(wc -l < "$tmp/changed_all") changed headers and their includers among them)"
((history)) || echo "no git history: changed headers not known (KIV_HEADERS_FULL=1 checks all without a precompiled header)"
[ $((failed_qt + failed_plain)) -eq 0 ]
