#!/usr/bin/env bash
# The main job of `./kiv run`: what the most complete part of the system can do today.
set -euo pipefail
out=$1; shift
echo "Built into $out/bin:"
ls -1 "$out/bin"
