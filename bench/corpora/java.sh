#!/usr/bin/env bash
# The Java corpus: the java.base and java.net.http sources of the JDK source package, and the
# Spring-style sample service of the Java end-to-end test.
#   bench/corpora/java.sh DEST   (DEST: an empty directory)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dest=${1:?usage: java.sh DEST}

packages=(openjdk-17-source unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

src_zip=$(dpkg -L openjdk-17-source | grep '/lib/src\.zip$' | head -n 1)
[ -f "$src_zip" ] || { echo "java.sh: no src.zip in openjdk-17-source" >&2; exit 1; }
mkdir -p "$dest/jdk"
unzip -q "$src_zip" 'java.base/*.java' 'java.net.http/*.java' -d "$dest/jdk"
/usr/bin/python3 "$root/tests/python/java_sample.py" "$dest/petclinic"
