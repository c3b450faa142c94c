#!/usr/bin/env bash
# The PHP corpus: the PHP sources of a routing component and of a web framework, with the framework's
# routing package and the packages of its own that routing depends on, from their Debian packages,
# laid out by namespace below DEST.
#   bench/corpora/php.sh DEST
set -euo pipefail
dest=${1:?usage: php.sh DEST}

packages=(php-symfony-routing php-laravel-framework php-illuminate-routing php-illuminate-collections
          php-illuminate-container php-illuminate-contracts php-illuminate-http php-illuminate-macroable
          php-illuminate-pipeline php-illuminate-session php-illuminate-support)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "php corpus: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

php_root=/usr/share/php/
dpkg -L "${packages[@]}" | while IFS= read -r file; do
  case $file in
    "$php_root"*.php) rel=${file#"$php_root"} ;;
    *) continue ;;
  esac
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  mkdir -p "$dest/$(dirname "$rel")"
  cp "$file" "$dest/$rel"
done
