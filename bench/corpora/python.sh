#!/usr/bin/env bash
# The Python corpus, a tree the size of a large application (about 20 MB of Python in some 800
# files): the sources of a computer-algebra library from its Debian package, without its test
# directories, laid out by package path below DEST.
#   bench/corpora/python.sh DEST
set -euo pipefail
source "$(dirname "$0")/lib/debian.bash"
dest=${1:?usage: python.sh DEST}

install_packages python3-sympy
site=/usr/lib/python3/dist-packages/
dpkg -L python3-sympy | while IFS= read -r file; do
  case $file in
    "$site"*.py) ;;
    *) continue ;;
  esac
  case $file in */tests/*) continue ;; esac
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  rel=${file#"$site"}
  mkdir -p "$dest/$(dirname "$rel")"
  cp "$file" "$dest/$rel"
done
