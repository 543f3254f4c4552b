#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) and runs one
# or all of them.
#   scripts/fuzz.sh                  every target for 30 s
#   scripts/fuzz.sh TARGET [SECONDS] one target (package_text, text_patterns, description,
#                                    pictures, item_page, links, http, ini, file_names,
#                                    row_stages)
#   scripts/fuzz.sh "" SECONDS       every target for SECONDS
#   scripts/fuzz.sh TARGET SECONDS RUNS   stops at RUNS executions if that comes first
# New inputs collect in build-fuzz/corpus/TARGET; a crash, leak or time-out is written to
# build-fuzz/artifacts/TARGET/ and ends the script with a failure. Keep a fixed input under
# tests/fixtures/fuzz/TARGET/: the normal build replays it (ctest -R FuzzReplay).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
SHARED=$(cd "$ROOT/.." && pwd)/shared/fixtures/real
TARGETS=(package_text text_patterns description pictures item_page links http ini file_names
  row_stages)
ONLY=${1:-}
SECONDS_EACH=${2:-30}
RUNS=${3:--1}

if [[ -n "$ONLY" && ! " ${TARGETS[*]} " =~ " $ONLY " ]]; then
  echo "fuzz: unknown target $ONLY (one of: ${TARGETS[*]})" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCENLU_FUZZ=ON -DCENLU_GUI=OFF -DCENLU_BENCH=OFF >/dev/null
if [[ -n "$ONLY" ]]; then
  cmake --build "$BUILD" -j "$(nproc)" --target "${ONLY}_fuzzer"
else
  cmake --build "$BUILD" -j "$(nproc)"
fi

# Seed inputs, read in place; the largest pages are cut to the length limit.
seeds() {
  local dirs=()
  case $1 in
    package_text) dirs=("$ROOT/tests/fixtures/packages" "$ROOT/tests/fixtures/golden" "$ROOT/examples") ;;
    pictures) dirs=("$ROOT/examples/pictures" "$ROOT/tests/fixtures/golden/step1_web/input") ;;
    ini | http | file_names | row_stages) dirs=("$ROOT/tests/fixtures/fuzz/$1") ;;
    *) dirs=("$ROOT/tests/fixtures/copy") ;;
  esac
  case $1 in package_text | description | item_page | links | text_patterns) dirs+=("$SHARED") ;; esac
  dirs+=("$ROOT/tests/fixtures/fuzz/$1")
  local d
  for d in "${dirs[@]}"; do [[ -d "$d" ]] && echo "$d"; done
  return 0
}

max_len() {
  case $1 in
    pictures) echo 262144 ;;
    ini | links | http) echo 16384 ;;
    file_names) echo 1024 ;;
    *) echo 65536 ;;
  esac
}

# The memmem check reads the whole rest of the subject on every call: linear searches would
# look quadratic.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_memmem=0}

failed=()
for target in "${TARGETS[@]}"; do
  [[ -n "$ONLY" && "$target" != "$ONLY" ]] && continue
  corpus=$BUILD/corpus/$target
  artifacts=$BUILD/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  mapfile -t seed_dirs < <(seeds "$target")
  # Words and signatures the readers look for, so the fuzzing gets past them quickly.
  dict=()
  [[ -f "$ROOT/fuzz/dict/$target.dict" ]] && dict=(-dict="$ROOT/fuzz/dict/$target.dict")
  echo "fuzz: $target for ${SECONDS_EACH}s" >&2
  if ! nice -n 19 "$BUILD/fuzz/${target}_fuzzer" -max_total_time="$SECONDS_EACH" -runs="$RUNS" \
      -max_len="$(max_len "$target")" "${dict[@]}" -timeout=120 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "${seed_dirs[@]}" \
      >"$BUILD/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 40 "$BUILD/$target.log" >&2
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)|cov:' "$BUILD/$target.log" |
    tail -n 4 >&2 || true
done

if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $BUILD/artifacts/)" >&2
  exit 1
fi
