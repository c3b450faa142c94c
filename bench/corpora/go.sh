#!/usr/bin/env bash
# The Go corpus: the Go sources of a web framework (with its tests) and of an RPC library (with its
# examples), from their Debian packages, laid out by import path below DEST.
#   bench/corpora/go.sh DEST
set -euo pipefail
dest=${1:?usage: go.sh DEST}

packages=(golang-github-gin-gonic-gin-dev golang-google-grpc-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "go corpus: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

gocode=/usr/share/gocode/src/
examples=/usr/share/doc/golang-google-grpc-dev/examples/
dpkg -L "${packages[@]}" | while IFS= read -r file; do
  case $file in
    *.go) ;;
    *) continue ;;
  esac
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  case $file in
    "$gocode"*) rel=${file#"$gocode"} ;;
    "$examples"*) rel=google.golang.org/grpc/examples/${file#"$examples"} ;;
    *) continue ;;
  esac
  mkdir -p "$dest/$(dirname "$rel")"
  cp "$file" "$dest/$rel"
done
