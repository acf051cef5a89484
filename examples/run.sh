#!/usr/bin/env bash
# The main job of `./kiv run`: build the example project with the system's own
# tool chain. Each source is assembled by qas, the objects are linked and
# located by qlk into an absolute OMF-51 file with its link map, and the image
# is written as Intel HEX.
set -euo pipefail
out=$1; shift
bin=$out/bin
src=$(cd "$(dirname "$0")/blink" && pwd)
work=$out/example
rm -rf "$work"
mkdir -p "$work"
cp "$src"/*.ASM "$work"/
cd "$work"

objects=()
for asm in *.ASM; do
    echo "== qas $asm"
    "$bin/qas" "$asm" DEBUG
    objects+=("${asm%.ASM}.OBJ")
done
echo "== qlk"
"$bin/qlk" "$(IFS=,; echo "${objects[*]}")" TO BLINK
srec_cat BLINK -aomf -o BLINK.HEX -intel 2>/dev/null

echo
echo "Built $work:"
ls -1 "$work"
echo
echo "== BLINK.m51 (link map)"
cat BLINK.m51
echo
echo "== BLINK.HEX"
cat BLINK.HEX
