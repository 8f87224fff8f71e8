#!/usr/bin/env bash
# Installs what is missing, builds, and starts Messenger.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
if [ ! -x build/bin/Messenger ]; then
  echo "Messenger is not built yet: the desktop client does not exist in this version." >&2
  exit 1
fi
exec build/bin/Messenger "$@"
