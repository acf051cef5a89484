#!/usr/bin/env bash
# check-qt-free.sh BIN_DIR FILE...: no program or library named may load a
# Qt library, directly or through a library of the program folder BIN_DIR
# (read from the dynamic sections, so nothing is run).
set -u
bin=$1
shift
status=0
declare -A seen

# qt_needed FILE: prints the Qt libraries FILE loads, with the chain of our own
# libraries that brings each in.
qt_needed() {
  local f=$1 via=$2 dynamic lib
  [ -n "${seen[$f]:-}" ] && return 0
  seen[$f]=1
  if ! dynamic=$(readelf -d "$f" 2>&1); then
    echo "cannot read $f: $dynamic"
    return 0
  fi
  while read -r lib; do
    case "$lib" in
      libQt*) echo "$lib${via:+ (through $via)}" ;;
      *) [ -f "$bin/$lib" ] && qt_needed "$bin/$lib" "${via:+$via, }$lib" ;;
    esac
  done < <(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
}

for f in "$@"; do
  seen=()
  found=$(qt_needed "$f" "")
  if [ -n "$found" ]; then
    echo "check-qt-free: $(basename "$f") loads:" >&2
    printf '%s\n' "$found" | sed 's/^/  /' >&2
    status=1
  fi
done
exit $status
