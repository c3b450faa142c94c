#!/usr/bin/env bash
# The npm corpus: real packages installed from bench/npm's pinned lock (never their install scripts,
# never run) and copied as plain source files into DEST, one directory per package as in a
# repository that holds them: DEST/rxjs, DEST/express, DEST/body-parser/content-type (a nested
# install) and so on. The packages' own build directories (rxjs/dist) stay, as a build sees them.
#   bench/corpora/npm.sh DEST
# DEST must be empty or missing. Each line of `corpus` names a package of bench/npm/package.json and
# the file extensions copied from it and from every package it depends on; a corpus of another
# language is one more line (and its package in bench/npm).
set -euo pipefail
source "$(dirname "$0")/lib/npm.bash"
root=$(cd "$(dirname "$0")/../.." && pwd)
npm_dir=$root/bench/npm
dest=${1:?usage: npm.sh DEST}

corpus=(
  "rxjs ts tsx js mjs cjs"        # the library's .ts sources beside its builds, and tslib
  "typescript ts js mjs cjs"      # lib/*.d.ts and the compiler's large single-file bundles
  "express ts js mjs cjs"         # a plain JavaScript server framework and its dependency tree
)

install_npm_packages "$npm_dir" npm

mkdir -p "$dest"
if [ -n "$(ls -A "$dest")" ]; then
  echo "npm corpus: $dest is not empty" >&2
  exit 1
fi

# The install directories (relative to bench/npm) of a package and of everything it depends on, as
# the lock resolves them: a dependency is found in the nearest node_modules above its dependent.
package_closure() {
  python3 - "$npm_dir/package-lock.json" "$1" <<'EOF'
import json, sys

packages = json.load(open(sys.argv[1]))["packages"]

def resolve(dependent, name):
    base = dependent
    while True:
        candidate = (base + "/" if base else "") + "node_modules/" + name
        if candidate in packages:
            return candidate
        if not base:
            return None
        cut = base.rfind("/node_modules/")
        base = base[:cut] if cut >= 0 else ""

seen, todo = set(), [resolve("", sys.argv[2])]
while todo:
    path = todo.pop()
    if path is None or path in seen:
        continue
    seen.add(path)
    for name in packages[path].get("dependencies", {}):
        todo.append(resolve(path, name))
print("\n".join(sorted(seen)))
EOF
}

for line in "${corpus[@]}"; do
  read -r package extensions <<<"$line"
  names=()
  for ext in $extensions; do names+=(-o -name "*.$ext"); done
  while read -r installed; do
    # Regular files only: links are not followed, nothing outside the install is read.
    # A package's own node_modules are packages of their own, taken when something depends on them.
    (cd "$npm_dir" && find "$installed" -path "$installed/node_modules" -prune -o -type f \( "${names[@]:1}" \) -print0) |
      (cd "$npm_dir" && tar --null --no-recursion -T - -cf -) |
      tar -xf - -C "$dest" --transform 's,^node_modules/,,;s,/node_modules/,/,'
  done < <(package_closure "$package")
done
echo "npm corpus: $(find "$dest" -type f | wc -l) files, $(du -sh "$dest" | cut -f1) in $dest" >&2
