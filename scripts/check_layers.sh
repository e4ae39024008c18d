#!/usr/bin/env bash
# Checks that every project include points down the layering:
#
#   console          the line console, record formats, text and array types
#   stats            curves, smoothers, statistics          (uses console)
#   series           readers, writer, screening, power      (uses console, stats)
#   charts           the charts over the plotting library   (uses console)
#   engine           the signal-free engine                 (uses all of the above)
#   driver           the main program                       (uses all of the above)
#   bench            benchmarks and their shared workloads  (program folders only)
#
# tests/ may include anything. Prints each include that points elsewhere and
# exits 1 when there is one. Usage: check_layers.sh [source root]
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

declare -A allowed=(
  [console]="console"
  [stats]="console stats"
  [series]="console stats series"
  [charts]="console charts"
  [engine]="console stats series charts engine"
  [driver]="console stats series charts engine driver"
  [bench]="console stats series charts engine driver bench"
)

bad=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    target="$(sed -E 's/.*include[[:space:]]*"([^"/]+)\/.*/\1/' <<<"$hit")"
    case " ${allowed[$folder]} " in
      *" $target "*) ;;
      *) echo "$file includes $target/: $folder may include only ${allowed[$folder]}"
         bad=1 ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' \
             --include='*.h' --include='*.cpp' "$folder" || true)
done
if [ "$bad" -eq 0 ]; then echo "every include points down the layering"; fi
exit "$bad"
