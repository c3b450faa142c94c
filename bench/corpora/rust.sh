#!/usr/bin/env bash
# Rust corpus: the sources of an asynchronous runtime and of an HTTP library.
#   bench/corpora/rust.sh DEST
set -euo pipefail
dest=${1:?usage: rust.sh DEST}
source "$(dirname "$0")/lib/debian.bash"

install_packages librust-tokio-dev librust-hyper-dev
copy_package_sources "$dest" rs librust-tokio-dev librust-hyper-dev
