#!/usr/bin/env bash
# Where the CPU time of mobile generation goes: samples the mobile-generation benchmark with
# perf and prints the share spent in the picture codecs (libjpeg, libpng, libvips and the
# other decoders libvips calls) against the kernel (page faults), memset/memmove and the rest.
#
#   bench/profile_mobile_generation.sh [BUILD_DIR]     (default: build; CENLU_BENCH_BINARY=path
#   profiles another build of the benchmark)
set -euo pipefail

build=${1:-build}
binary=${CENLU_BENCH_BINARY:-$build/bench/bench_mobile_generation}
[[ -x $binary ]] || { echo "build $binary first (ninja -C $build bench_mobile_generation)" >&2; exit 2; }
command -v perf >/dev/null || { echo "perf is missing (apt-get install linux-perf)" >&2; exit 2; }

data=$(mktemp /tmp/cenlu-mobile-perf.XXXXXX)
trap 'rm -f "$data" "$data.old"' EXIT

perf record -q -F 999 -o "$data" -- "$binary" --benchmark_filter='BM_MobileGeneration/' \
  >/dev/null 2>&1

# One line per shared object and symbol: "percent dso symbol".
perf report -i "$data" --stdio --no-children --sort dso,sym 2>/dev/null |
  awk '/^ *[0-9.]+%/ { p = $1; sub("%", "", p); dso = $2; sym = ""; for (i = 4; i <= NF; ++i) sym = sym $i " "; print p "\t" dso "\t" sym }' |
  awk -F'\t' '
    { total += $1 }
    $2 ~ /libjpeg|libpng|libspng|libvips|libwebp|libtiff|libgif|liborc|libz/ { codec += $1; next }
    $2 ~ /kernel/ { kernel += $1; next }
    $2 ~ /libc/ && $3 ~ /mem(set|move|cpy)/ { mem += $1; next }
    { other += $1; if ($1 >= 1) others = others sprintf("    %5.1f%%  %s %s\n", $1, $2, $3) }
    END {
      printf "codecs (libjpeg, libpng, libvips, ...): %5.1f%%\n", codec
      printf "kernel (page faults, files):           %5.1f%%\n", kernel
      printf "libc memset/memmove/memcpy:            %5.1f%%\n", mem
      printf "everything else:                       %5.1f%%\n", other
      printf "%s", others
      printf "codec share of all samples: %.0f%%\n", (total > 0 ? 100 * codec / total : 0)
    }'
