#!/usr/bin/env bash
# Opens dist/Kinloom.html in Chromium in app mode with a private profile under build/ (or the folder
# KINLOOM_PROFILE names), as the launcher does with Edge on Windows. Without a display it says so and shows
# where the files are. Chromium will not start as root with its sandbox (containers, build machines run as
# root): there, and only there, the window opens without it, and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
doc="$PWD/dist/Kinloom.html"
profile="${KINLOOM_PROFILE:-$PWD/build/profile}"
mkdir -p "$profile"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open a window on."
  echo "  document:        $doc"
  echo "  browser profile: $profile"
  [ -d dist ] && ls dist | sed 's/^/  built: dist\//'
  echo "Open the document in Chromium or Edge, or run: chromium --app=file://$doc --user-data-dir=$profile"
  exit 0
fi
flags=()
if [ "$(id -u)" = 0 ]; then
  echo "Running as root: Chromium's sandbox is turned off for this window (Chromium does not start as root with it)."
  flags+=(--no-sandbox)
fi
exec chromium "${flags[@]}" --app="file://$doc" --user-data-dir="$profile" --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync
