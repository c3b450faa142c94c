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
# A crash leaves its input as <work dir>/<target>/crash-*; the logs are <work dir>/<target>.log.
set -eu

seconds=${1:-600}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${2:-$source_dir/build-fuzz}
mkdir -p "$work/obj"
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
flags="-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -I$source_dir"
libs="$(pkg-config --libs icu-uc) -lxxhash"

# Compiles sources with the sanitizers and coverage (no fuzzer main); prints the object files, or
# fails when one does not compile.
compile() {
  for source in "$@"; do
    object="$work/obj/$(echo "$source" | tr / _).o"
    # shellcheck disable=SC2086
    $cxx $flags -fsanitize=fuzzer-no-link -c "$source_dir/$source" -o "$object" >&2 || return 1
    printf '%s ' "$object"
  done
}

codec=$(compile core/bytes.cpp core/hash.cpp core/ids.cpp core/records.cpp core/text.cpp core/unicode.cpp \
                code-domain/cache_codec.cpp code-domain/file_parse.cpp \
                store/container.cpp store/store_error.cpp store/stored_form.cpp)
manifest=$(compile core/json.cpp store/manifest.cpp)
proto=$(compile parsers/code/extractors/grpc.cpp parsers/code/extractors/output.cpp \
                parsers/code/common/scan/brackets.cpp parsers/code/common/scan/bytes.cpp \
                parsers/code/common/scan/decorators.cpp parsers/code/common/scan/finders.cpp \
                parsers/code/common/scan/markers.cpp parsers/code/common/scan/quotes.cpp \
                parsers/code/common/scan/text_shape.cpp)
scan_only=$(compile parsers/code/extractors/config.cpp parsers/code/extractors/cron.cpp \
                    parsers/code/extractors/iac.cpp parsers/code/extractors/packages.cpp)
targets="shard_decoder cache_decoder manifest_reader proto_services scan_only_files front_end"

# The front ends need the grammars, the tree-sitter runtime (patched by the configure step) and the
# engine, so their target comes from a CMake build with every source instrumented alike.
sanitize="-fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
cmake -S "$source_dir" -B "$work/front_end_build" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DQUARN_FUZZ=ON -DQUARN_BUILD_TESTS=OFF -DQUARN_WERROR=OFF >/dev/null
cmake --build "$work/front_end_build" -j "${JOBS:-4}" --target front_end_fuzzer front_end_seeds >/dev/null
cp "$work/front_end_build/tests/fuzz/front_end_fuzzer" "$work/front_end_fuzzer"
# Each seed begins with the byte that chooses its registry row.
rm -rf "$work/seeds/front_end"
"$work/front_end_build/tests/fuzz/front_end_seeds" "$source_dir/tests/fuzz/seeds/front_end" "$work/seeds/front_end"

# shellcheck disable=SC2086
$cxx $flags "$source_dir/tests/fuzz/make_seeds.cpp" $codec $libs -o "$work/make_seeds"
"$work/make_seeds" "$work/seeds"
mkdir -p "$work/seeds/manifest"
cat >"$work/seeds/manifest/object" <<'JSON'
{
  "schema_version": 1,
  "engine_version": "0.4.18",
  "shards": [
    {
      "name": "repo-1",
      "path": "repo-1.gmap",
      "content_hash": "0123456789abcdef"
    }
  ],
  "cross": null
}
JSON
printf '[1, "v", [["a", "b", "c"]], {"name": "x", "path": "y", "content_hash": "z", "k": [{}]}]' \
  >"$work/seeds/manifest/array"
mkdir -p "$work/seeds/proto"
printf 'syntax = "proto3";\nservice Greeter {\n  rpc SayHello (HelloRequest) returns (HelloReply);\n}\n' \
  >"$work/seeds/proto/greeter"
printf 'rpc Early(a);\r\nservice {\n\302\240service  Health{ rpc X(y) }\n}\nrpc Late\n' >"$work/seeds/proto/loose"

pids=""
for target in $targets; do
  case $target in
    shard_decoder) objects=$codec seeds=$work/seeds/shard ;;
    cache_decoder) objects=$codec seeds=$work/seeds/cache ;;
    manifest_reader) objects="$codec $manifest" seeds=$work/seeds/manifest ;;
    proto_services) objects="$codec $proto" seeds=$work/seeds/proto ;;
    scan_only_files) objects="$codec $manifest $proto $scan_only" seeds=$source_dir/tests/fuzz/seeds/scan_only_files ;;
    front_end) objects="" seeds=$work/seeds/front_end ;;
  esac
  options="-max_len=65536"
  if [ "$target" = front_end ]; then
    # A parse may take its processor-time budget (5 s and more) before it gives up: small inputs,
    # and a timeout well above that budget.
    options="-max_len=4096 -timeout=30"
  else
    # shellcheck disable=SC2086
    $cxx $flags -fsanitize=fuzzer "$source_dir/tests/fuzz/${target}_fuzzer.cpp" $objects $libs \
      -o "$work/${target}_fuzzer"
  fi
  mkdir -p "$work/$target/corpus"
  # shellcheck disable=SC2086
  (cd "$work/$target" && "$work/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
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
