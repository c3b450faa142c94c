# Shared by the corpus scripts: Debian packages installed when missing, and the source files they
# ship copied into a corpus directory.

# install_packages PACKAGE...: installs those not yet installed.
install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "corpus: installing ${missing[*]}" >&2
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# copy_package_sources DEST EXTENSION PACKAGE...: every regular file (no link) with the extension
# that a package lists, copied to DEST/<package>/<its path>.
copy_package_sources() {
  local dest=$1 extension=$2 package path
  shift 2
  for package in "$@"; do
    while IFS= read -r path; do
      [ -f "$path" ] && [ ! -L "$path" ] || continue
      mkdir -p "$dest/$package$(dirname "$path")"
      cp "$path" "$dest/$package$path"
    done < <(dpkg -L "$package" | grep -E "\.$extension\$")
  done
}
