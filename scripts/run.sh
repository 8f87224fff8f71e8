#!/usr/bin/env bash
# Installs what is missing, builds what the client needs, and starts Messenger.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Messenger needs a graphical display: set DISPLAY, or use xvfb-run ./scripts/run.sh" >&2
  exit 1
fi
# Only the two programs, the container library and their resources: the
# tests and benchmarks are built by ./scripts/test.sh.
./scripts/build.sh Messenger qx-service cryptor messenger_resources
exec build/bin/Messenger "$@"
