#!/usr/bin/env bash
# Ruby corpus: the sources of a full-stack web framework (its metapackage's parts) and of a light one.
#   bench/corpora/ruby.sh DEST
set -euo pipefail
dest=${1:?usage: ruby.sh DEST}
source "$(dirname "$0")/lib/debian.bash"

install_packages ruby-rails ruby-sinatra
copy_package_sources "$dest" rb ruby-railties ruby-actionpack ruby-activerecord ruby-activesupport \
  ruby-actionview ruby-sinatra
