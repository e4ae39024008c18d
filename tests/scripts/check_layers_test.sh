#!/usr/bin/env bash
# The layering check on small trees: one include that points up (or into
# tests/) per case must be named and fail the check; a tree that points
# down passes.
set -uo pipefail
check="$(dirname "$0")/../../scripts/check_layers.sh"
fail=0

tree() {  # tree DIR FILE INCLUDE...: DIR/FILE holding the given includes
  local dir="$1" file="$2" inc; shift 2
  mkdir -p "$dir/$(dirname "$file")"
  for inc in "$@"; do echo "#include \"$inc\"" >>"$dir/$file"; done
}

while read -r file inc; do
  dir="$(mktemp -d)"
  tree "$dir" console/ok.h console/text.h
  tree "$dir" "$file" console/text.h "$inc"
  if out="$(bash "$check" "$dir")"; then
    echo "FAIL: $file including $inc passed"; fail=1
  elif ! grep -q "^$file includes ${inc%%/*}/" <<<"$out"; then
    echo "FAIL: $file including $inc not named: $out"; fail=1
  fi
  rm -rf "$dir"
done <<'CASES'
console/a.h series/trrw.h
stats/a.cpp series/power.h
series/a.h charts/frame.h
charts/a.cpp series/power.h
charts/a.cpp stats/rbar.h
engine/a.h driver/run_loop.h
series/a.cpp engine/varnoch.h
bench/a.cpp tests/support/dialogue.h
CASES

dir="$(mktemp -d)"
tree "$dir" driver/a.cpp engine/varnoch.h charts/frame.h series/power.h stats/rbar.h console/text.h
tree "$dir" series/a.cpp stats/robust.h console/arrays.h
tree "$dir" bench/a.cpp bench/index_sets.h engine/varnoch.h
tree "$dir" tests/stats/a.cpp tests/support/dialogue.h bench/index_sets.h
if ! out="$(bash "$check" "$dir")"; then echo "FAIL: a tree that points down failed: $out"; fail=1; fi
rm -rf "$dir"

if [ "$fail" -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; fi
exit "$fail"
