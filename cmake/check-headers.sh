#!/usr/bin/env bash
# Compiles every header of the tree on its own (syntax only), so that each one
# includes what it uses instead of leaning on a precompiled header or on the
# includes of the file that happens to come first.
#   check-headers.sh <source folder> <flags file> <compiler>
# The flags file holds the compiler options, one a line.
set -u
src=$1 flags_file=$2 cxx=$3
mapfile -t flags < "$flags_file"
# Folders the test programs are told by their build.
flags+=('-DKIV_ARTIFACT_DIR="artifacts"' '-DKIV_SHELL_FAKE_DIR="fakes"')
jobs=$(nproc 2> /dev/null || echo 2)
list=$(mktemp)
trap 'rm -f "$list"' EXIT
(cd "$src" && find . -path ./.git -prune -o -path './out*' -prune -o -path '*/tests/golden' -prune -o -name '*.h' -print | sed 's|^\./||' | sort) > "$list"
count=$(wc -l < "$list")
export cxx src
failed=$(xargs -a "$list" -P "$jobs" -I{} sh -c '
  header=$1
  shift
  if ! out=$(cd "$src" && printf "#include \"%s\"\n" "$header" | "$cxx" "$@" -x c++ -fsyntax-only - 2>&1); then
    printf "== %s\n%s\n" "$header" "$out" >&2
    echo "$header"
  fi' sh {} "${flags[@]}" | wc -l)
echo "$count headers checked, $failed failed"
[ "$failed" -eq 0 ]
