#!/bin/sh
# Builds the fuzz targets with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs them in parallel: the shard decoder, the parse-cache decoder, the manifest reader, the
# reading of protocol-buffer services, the extractors of YAML, container-build, package manifest
# and environment files, and every language front end with the code extractors.
#
#   tests/fuzz/run_fuzzers.sh [seconds per target, default 600] [work dir, default build-fuzz]
#
# Needs clang++ with the libFuzzer runtime: Debian's clang and libclang-rt-dev, installed here when
# missing (CXX names another compiler instead, CC the C compiler beside it), and CMake with Ninja.
# The targets come from a CMake build of the whole tree with the fuzzer's coverage instrumentation
# (QUARN_FUZZ, see tests/fuzz/CMakeLists.txt; the tests build the same targets with a replay main).
# A crash leaves its input as <work dir>/<target>/crash-*; the logs are <work dir>/<target>.log.
set -eu

seconds=${1:-600}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${2:-$source_dir/build-fuzz}
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ -z "${CXX:-}" ]; then
  missing=""
  for package in clang libclang-rt-dev; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
  done
  if [ -n "$missing" ]; then
    echo "run_fuzzers: installing$missing"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing >/dev/null
  fi
fi
cxx=${CXX:-clang++}
cc=${CC:-clang}
targets="shard_decoder cache_decoder manifest_reader proto_services scan_only_files front_end"

sanitize="-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
build=$work/build
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DQUARN_FUZZ=ON -DQUARN_BUILD_TESTS=OFF -DQUARN_WERROR=OFF >/dev/null
fuzzers=""
for target in $targets; do
  fuzzers="$fuzzers ${target}_fuzzer"
done
# shellcheck disable=SC2086
cmake --build "$build" -j "${JOBS:-4}" --target $fuzzers make_seeds front_end_seeds >/dev/null

# The decoders' seeds are made from a sample graph; each front-end seed begins with the byte that
# chooses its registry row.
rm -rf "$work/seeds"
"$build/tests/fuzz/make_seeds" "$work/seeds"
"$build/tests/fuzz/front_end_seeds" "$source_dir/tests/fuzz/seeds/front_end" "$work/seeds/front_end"

pids=""
for target in $targets; do
  case $target in
    shard_decoder) seeds=$work/seeds/shard ;;
    cache_decoder) seeds=$work/seeds/cache ;;
    manifest_reader) seeds=$source_dir/tests/fuzz/seeds/manifest ;;
    proto_services) seeds=$source_dir/tests/fuzz/seeds/proto ;;
    scan_only_files) seeds=$source_dir/tests/fuzz/seeds/scan_only_files ;;
    front_end) seeds=$work/seeds/front_end ;;
  esac
  options="-max_len=65536"
  if [ "$target" = front_end ]; then
    # A parse may take its processor-time budget (5 s and more) before it gives up: small inputs,
    # and a timeout well above that budget.
    options="-max_len=4096 -timeout=30"
  fi
  mkdir -p "$work/$target/corpus"
  # shellcheck disable=SC2086
  (cd "$work/$target" && "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
      $options corpus "$seeds" >"$work/$target.log" 2>&1) &
  pids="$pids $!"
done

status=0
for pid in $pids; do
  wait "$pid" || status=1
done
for target in $targets; do
  echo "$target: $(grep -E '^(#[0-9]+.*DONE|==[0-9]+==ERROR|SUMMARY)' "$work/$target.log" | tail -1)"
done
exit $status
