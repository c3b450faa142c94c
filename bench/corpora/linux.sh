#!/usr/bin/env bash
# The kernel corpus, a tree the size of the largest repositories (a build walks some 52,000 files and
# reads 1.1 GB, nearly all of it C): the kernel source tree of Debian's linux-source-6.1 package,
# unpacked into DEST. When the package cannot be installed the corpus is skipped with a line saying
# so, and DEST stays empty.
#   bench/corpora/linux.sh DEST   (DEST: an empty directory)
set -euo pipefail
source "$(dirname "$0")/lib/debian.bash"
dest=${1:?usage: linux.sh DEST}
package=linux-source-6.1

if ! (install_packages "$package") || ! tarball=$(dpkg -L "$package" | grep -m1 '^/usr/src/.*\.tar\.xz$'); then
  echo "linux corpus: skipped, the package $package cannot be installed"
  exit 0
fi
tar -xJf "$tarball" -C "$dest" --strip-components=1 --no-same-owner
