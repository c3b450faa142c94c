#!/usr/bin/env bash
# The Clojure corpus: the language's own library and a web stack (request and response handling,
# routing, an HTTP client, JSON, channels), from Debian's packages, whose jars carry their .clj, .cljc
# and .cljs sources; each jar's sources are copied to DEST/<jar name>.
#   bench/corpora/clojure.sh DEST
set -euo pipefail
dest=${1:?usage: clojure.sh DEST}
source "$(dirname "$0")/lib/debian.bash"

packages=(libclojure-java libring-core-clojure libcompojure-clojure libclout-clojure libbidi-clojure
  libclj-http-clojure libcheshire-clojure libcore-async-clojure)
install_packages "${packages[@]}"

for package in "${packages[@]}"; do
  # A package installs its jar once under /usr/share/java, beside links that name its versions.
  while IFS= read -r jar; do
    [ -f "$jar" ] && [ ! -L "$jar" ] || continue
    /usr/bin/python3 - "$jar" "$dest/$(basename "$jar" .jar)" <<'PY'
import sys, zipfile
jar, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(jar) as archive:
    for member in archive.namelist():
        # extract() keeps every member below `out`, whatever its name says.
        if member.endswith((".clj", ".cljc", ".cljs")):
            archive.extract(member, out)
PY
  done < <(dpkg -L "$package" | grep -E '^/usr/share/java/[^/]+\.jar$')
done
