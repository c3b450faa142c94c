# Shared by the corpus scripts that take their sources from the packages of bench/npm.
source "$(dirname "${BASH_SOURCE[0]}")/debian.bash"

# install_npm_packages NPM_DIR NAME: node and npm when missing, then the packages of NPM_DIR's lock,
# installed once per lock (never their install scripts; the lock's hashes check every package
# downloaded). NAME names the corpus in the message.
install_npm_packages() {
  local npm_dir=$1 name=$2
  command -v npm >/dev/null 2>&1 || install_packages nodejs npm
  if ! cmp -s "$npm_dir/package-lock.json" "$npm_dir/node_modules/.quarn-lock" 2>/dev/null; then
    echo "$name corpus: installing the packages of bench/npm" >&2
    (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    cp "$npm_dir/package-lock.json" "$npm_dir/node_modules/.quarn-lock"
  fi
}
