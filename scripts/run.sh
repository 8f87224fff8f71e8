#!/usr/bin/env bash
# Installs what is missing, builds what the client needs, and starts Messenger.
set -euo pipefail
cd "$(dirname "$0")/.."
# First, so that xvfb-run (named below) is there on a machine without a display.
./scripts/deps.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Messenger needs a graphical display: set DISPLAY, or use xvfb-run -a ./scripts/run.sh" >&2
  exit 1
fi
# Only the two programs, the container library, their resources and the
# local stand-in for the gateway (fake-gateway, see the README): the tests
# and benchmarks are built by ./scripts/test.sh.
./scripts/build.sh Messenger qx-service cryptor messenger_resources fake-gateway
exec build/bin/Messenger "$@"
