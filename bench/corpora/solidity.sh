#!/usr/bin/env bash
# The Solidity corpus: the .sol sources of the @openzeppelin/contracts package, installed from
# bench/npm's pinned lock (never its install scripts) and copied as plain files into DEST.
#   bench/corpora/solidity.sh DEST   (DEST: an empty directory)
set -euo pipefail
source "$(dirname "$0")/lib/npm.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
npm_dir=$root/bench/npm
dest=${1:?usage: solidity.sh DEST}
package=$npm_dir/node_modules/@openzeppelin/contracts

install_npm_packages "$npm_dir" solidity

mkdir -p "$dest/openzeppelin-contracts"
(cd "$package" && find . -type f -name '*.sol' -print0 | xargs -0 cp --parents -t "$dest/openzeppelin-contracts")
