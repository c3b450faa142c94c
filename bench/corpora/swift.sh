#!/usr/bin/env bash
# The Swift corpus: the .swift sources of a native-app runtime (@capacitor/ios) and of its plugins,
# installed from bench/npm's pinned lock (never their install scripts) and copied as plain files into
# DEST, one directory per package.
#   bench/corpora/swift.sh DEST   (DEST: an empty directory)
set -euo pipefail
source "$(dirname "$0")/lib/npm.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
npm_dir=$root/bench/npm
dest=${1:?usage: swift.sh DEST}

install_npm_packages "$npm_dir" swift

for package in "$npm_dir"/node_modules/@capacitor/*/; do
  name=$(basename "$package")
  mkdir -p "$dest/$name"
  (cd "$package" && find . -type f -name '*.swift' -print0 | xargs -0 -r cp --parents -t "$dest/$name")
done
find "$dest" -mindepth 1 -type d -empty -delete
