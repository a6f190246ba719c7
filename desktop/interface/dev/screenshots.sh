#!/usr/bin/env bash
# Development only: serves the built page with the fake desktop shell and takes
# screenshots of a few scenes at the start size and at the minimum window size.
# Needs chromium (a developer tool; no test depends on it). Usage: dev/screenshots.sh [outdir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-/tmp/vantiro-shots}
site=$(mktemp -d)
cp -r "$here/dist/." "$site/"
cp "$here/dev/fake-native.js" "$site/"
sed -i 's#<head>#<head><script src="/fake-native.js"></script>#' "$site/index.html"
mkdir -p "$out"
port=4179
(cd "$here" && exec node_modules/.bin/vite preview --outDir "$site" --host 127.0.0.1 --port $port --strictPort) >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$site"' EXIT
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.2; done

shot() { # name size query
  local profile
  profile=$(mktemp -d)
  chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$profile" \
    --virtual-time-budget=3000 --window-size="$2" --screenshot="$out/$1.png" \
    "http://127.0.0.1:$port/$3" >"$out/$1.log" 2>&1 || echo "screenshot $1 failed"
  rm -rf "$profile"
}
for size in 1100,720 800,550; do
  tag=${size/,/x}
  shot "signin-$tag" "$size" "?"
  shot "home-$tag" "$size" "?signedin=1&detected=Zoom,Microsoft%20Teams"
  shot "recording-$tag" "$size" "?signedin=1&click=Record%20meeting"
  shot "recording-silent-mic-$tag" "$size" "?signedin=1&silent=25&click=Record%20meeting"
  shot "settings-$tag" "$size" "?signedin=1&detected=Zoom#settings"
  shot "signup-$tag" "$size" "?click=Create%20an%20account"
  shot "cloud-$tag" "$size" "?signedin=1&click=Cloud%20Meetings"
  shot "cloud-connected-$tag" "$size" "?signedin=1&cloud=1&click=Cloud%20Meetings|Refresh"
  shot "library-$tag" "$size" "?signedin=1&library=1&click=Customers"
  shot "configure-$tag" "$size" "?signedin=1&click=Drop%20file%20or%20browse"
  shot "processing-$tag" "$size" "?signedin=1&slow=1&click=Drop%20file%20or%20browse|Generate%20slides"
  shot "results-$tag" "$size" "?signedin=1&library=1&click=Drop%20file%20or%20browse|Generate%20slides|Next%20%E2%86%92"
  shot "zoom-$tag" "$size" "?signedin=1&library=1&click=Q2%20Revenue%20Review|@Click%20to%20expand"
  shot "context-$tag" "$size" "?signedin=1&library=1&click=Include%20progress%20on%20previous"
done
shot "settings-full" 1100,1500 "?signedin=1&detected=Zoom,Slack%20Huddle#settings"
echo "screenshots in $out"
