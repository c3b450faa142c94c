#!/usr/bin/env bash
# The C# corpus: the .cs sources of an async-task library for a game engine (com.cysharp.unitask),
# installed from bench/npm's pinned lock (never its install scripts) and copied as plain files into
# DEST.
#   bench/corpora/csharp.sh DEST   (DEST: an empty directory)
set -euo pipefail
source "$(dirname "$0")/lib/npm.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
npm_dir=$root/bench/npm
dest=${1:?usage: csharp.sh DEST}
package=$npm_dir/node_modules/com.cysharp.unitask

install_npm_packages "$npm_dir" csharp

mkdir -p "$dest/unitask"
(cd "$package" && find . -type f -name '*.cs' -print0 | xargs -0 -r cp --parents -t "$dest/unitask")
