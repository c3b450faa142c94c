#!/usr/bin/env bash
# The Solidity corpus: the .sol sources of the @openzeppelin/contracts package, installed from
# bench/npm's pinned lock (never its install scripts) and copied as plain files into DEST.
#   bench/corpora/solidity.sh DEST   (DEST: an empty directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
npm_dir=$root/bench/npm
dest=${1:?usage: solidity.sh DEST}
package=$npm_dir/node_modules/@openzeppelin/contracts

if ! command -v npm >/dev/null 2>&1; then
  missing=()
  for p in nodejs npm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Installed once per lock (the marker is shared with the npm corpus); the lock's hashes check every
# package downloaded.
if ! cmp -s "$npm_dir/package-lock.json" "$npm_dir/node_modules/.quarn-lock" 2>/dev/null; then
  echo "solidity corpus: installing the packages of bench/npm" >&2
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  cp "$npm_dir/package-lock.json" "$npm_dir/node_modules/.quarn-lock"
fi

mkdir -p "$dest/openzeppelin-contracts"
(cd "$package" && find . -type f -name '*.sol' -print0 | xargs -0 cp --parents -t "$dest/openzeppelin-contracts")
