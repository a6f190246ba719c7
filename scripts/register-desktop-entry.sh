#!/usr/bin/env bash
# register-desktop-entry.sh SHARE_DIR — installs the built desktop entry for this user
# and makes it the handler of "vantiro:" URLs (used by `make run` and the e2e tests).
set -euo pipefail
share=$1
apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
for entry in "$share"/applications/*.desktop; do
  [[ -f "$entry" ]] || continue
  mkdir -p "$apps"
  cp "$entry" "$apps/"
  update-desktop-database "$apps" >/dev/null 2>&1 || true
  xdg-mime default "$(basename "$entry")" x-scheme-handler/vantiro >/dev/null 2>&1 || true
  echo "vantiro: links open $(grep -m1 '^Exec=' "$entry" | cut -d= -f2- | cut -d' ' -f1) ($apps/$(basename "$entry"))"
done
