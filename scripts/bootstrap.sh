#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent: apt-get runs only
# when a listed package is missing, and npm ci only when the lock file changed.
# deps/*.apt hold what building and running the programs needs, deps/tests/*.apt what the
# tests, benchmarks and the package build add; `bootstrap.sh --run` installs only the first
# (`make run`), so a first start does not wait for the test tools.
# `bootstrap.sh NAME...` also installs the on-demand lists deps/on-demand/NAME.apt (tools
# of one make target only, such as clang for `make fuzz`, that the build and tests never use).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

lists=("$here"/deps/*.apt)
if [[ ${1:-} == --run ]]; then
  shift
else
  lists+=("$here"/deps/tests/*.apt)
fi
for name in "$@"; do
  [[ -f "$here/deps/on-demand/$name.apt" ]] || { echo "bootstrap: no list deps/on-demand/$name.apt" >&2; exit 2; }
  lists+=("$here/deps/on-demand/$name.apt")
done
# Every word of a list is a package, several to a line allowed; "#" starts a comment.
wanted=$(sed 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | awk 'NF' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# Node.js for the interface's build and tests: Debian's nodejs and npm when no Node of the
# version the interface asks for (its package.json "engines") is here. A newer Node from
# elsewhere is used as it is: Debian's npm package would conflict with the npm it carries.
need_node=$(sed -n 's/.*"node": *">=\([0-9.]*\)".*/\1/p' "$root/desktop/interface/package.json")
node_ok() {
  command -v node >/dev/null && command -v npm >/dev/null || return 1
  local have
  have=$(node -p 'process.versions.node' 2>/dev/null) || return 1
  [[ "$(printf '%s\n%s\n' "$need_node" "$have" | sort -V | head -n1)" == "$need_node" ]]
}
node_ok || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "bootstrap: installing ${#missing[@]} Debian packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
node_ok || {
  echo "bootstrap: the interface needs Node.js $need_node or later; found $(node --version 2>/dev/null || echo none)" >&2
  exit 1
}

# npm packages of the web interface (and of the end-to-end tests, when present)
for dir in "$root/desktop/interface" "$root/e2e"; do
  [[ -f "$dir/package-lock.json" ]] || continue
  stamp="$dir/node_modules/.vantiro-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "bootstrap: npm ci in ${dir#$root/}"
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
