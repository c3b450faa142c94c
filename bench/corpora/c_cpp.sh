#!/usr/bin/env bash
# The C and C++ corpus: the C library's and the kernel's C headers, the C++ standard library's headers,
# and the C sources of the tree-sitter runtime in third_party.
#   bench/corpora/c_cpp.sh DEST   (DEST: an empty directory)
#
# The C++ standard library's headers are mostly named without an extension (vector, map) or end in
# .h or .tcc, which the engine would read as C or not at all; they are copied with ".hpp" appended
# (vector.hpp, stl_vector.h.hpp, vector.tcc.hpp) so that they are read as C++. Files already ending
# in .hpp keep their names.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dest=${1:?usage: c_cpp.sh DEST}

c_packages=(libc6-dev linux-libc-dev)
cpp_packages=(libstdc++-12-dev)
missing=()
for p in "${c_packages[@]}" "${cpp_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "c_cpp corpus: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# copy SOURCE REL: SOURCE to DEST/REL, regular files only (no links).
copy() {
  [ -f "$1" ] && [ ! -L "$1" ] || return 0
  mkdir -p "$dest/$(dirname "$2")"
  cp "$1" "$dest/$2"
}

dpkg -L "${c_packages[@]}" | while IFS= read -r file; do
  case $file in
    /usr/include/*.h) copy "$file" "c/${file#/usr/include/}" ;;
  esac
done

echo "c_cpp corpus: C++ standard library headers copied with .hpp appended to their names (read as C++)"
dpkg -L "${cpp_packages[@]}" | while IFS= read -r file; do
  case $file in
    /usr/include/*.hpp) copy "$file" "cpp/${file#/usr/include/}" ;;
    /usr/include/*) copy "$file" "cpp/${file#/usr/include/}.hpp" ;;
  esac
done

runtime=third_party/grammars/node_modules/tree-sitter/vendor/tree-sitter/lib/src
find "$root/$runtime" -type f \( -name '*.c' -o -name '*.h' \) | while IFS= read -r file; do
  copy "$file" "tree-sitter/${file#"$root/$runtime/"}"
done
