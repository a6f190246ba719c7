#!/usr/bin/env bash
# On demand, as root: proves the README's Quick start on a pristine Debian 12. Makes a
# minimal Debian 12 (debootstrap --variant=minbase), adds only git and make as the README
# says, clones this repository into it, runs `make run` there and waits for the window's
# screenshot, then copies the screenshot out and prints how long each step took.
#
#   sudo bash scripts/pristine-check.sh [CHECKOUT]   (default: this checkout; its current
#                                                      branch is cloned, as committed)
#
# PRISTINE_DIR (default /var/tmp/vantiro-pristine) keeps the untouched base system between
# runs (made once, copied for every run); PRISTINE_TIMEOUT (s, default 3600) bounds the wait.
# The machine's certificate authorities are copied in so that the registries answer where
# a proxy re-signs their certificates; nothing else of this machine reaches the chroot.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
checkout=$(cd "${1:-$root}" && pwd)
# The repository itself (a worktree's .git is only a pointer to it) and the branch to clone.
source_repo=$(cd "$checkout" && cd "$(git rev-parse --git-common-dir)" && pwd)
branch=$(git -C "$checkout" rev-parse --abbrev-ref HEAD)
work=${PRISTINE_DIR:-/var/tmp/vantiro-pristine}
timeout_s=${PRISTINE_TIMEOUT:-3600}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$work/base
chroot_dir=$work/run
shot_out=$work/vantiro-window.png

[[ $(id -u) -eq 0 ]] || { echo "pristine-check: run as root (debootstrap and chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || {
  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
}
mkdir -p "$work"
now() { date +%s; }
# Each line of make run's output behind the second it was printed, so the phases can be timed.
stamp_lines() { while IFS= read -r line; do printf '%(%s)T %s\n' -1 "$line"; done; }
# The second of the first line of the log that matches a pattern (empty when none does).
first_at() { grep -m1 -E "^[0-9]+ $1" "$work/make-run.log" | cut -d' ' -f1; }
last_at() { grep -E "^[0-9]+ $1" "$work/make-run.log" | tail -1 | cut -d' ' -f1; }
say() { echo "pristine-check: $*"; }

if [[ ! -f $base/.complete ]]; then
  say "making the base system in $base (once)"
  rm -rf "$base"
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  touch "$base/.complete"
fi

mounted=()
cleanup() {
  local i
  if [[ -n ${run_pid:-} ]]; then
    kill -TERM -- "-$run_pid" 2>/dev/null || true
    sleep 2
    kill -KILL -- "-$run_pid" 2>/dev/null || true
  fi
  # Whatever the run left behind in the chroot (Xvfb, the service, the session bus).
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/root" 2>/dev/null)" == "$chroot_dir" ]] && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

say "fresh copy of the base system"
rm -rf "$chroot_dir"
cp -a "$base" "$chroot_dir"
mount -t proc proc "$chroot_dir/proc"
mounted+=("$chroot_dir/proc")
for fs in sys dev; do
  # Recursive, so that /dev/pts and /dev/shm come along; slave, so that unmounting the
  # chroot's copies never reaches this machine's own.
  mount --rbind "/$fs" "$chroot_dir/$fs"
  mount --make-rslave "$chroot_dir/$fs"
  mounted+=("$chroot_dir/$fs")
done
mkdir -p "$chroot_dir/mnt/source"
mount --bind -o ro "$source_repo" "$chroot_dir/mnt/source"
mounted+=("$chroot_dir/mnt/source")
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
mkdir -p "$chroot_dir/usr/local/share/ca-certificates" "$chroot_dir/etc/ssl/certs"
cp /usr/local/share/ca-certificates/*.crt "$chroot_dir/usr/local/share/ca-certificates/" 2>/dev/null || true
cp /etc/ssl/certs/ca-certificates.crt "$chroot_dir/etc/ssl/certs/ca-certificates.crt"

in_chroot() {
  chroot "$chroot_dir" /usr/bin/env -i HOME=/root USER=root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt "$@"
}

started=$(now)
say "the README's first line: apt-get install git make"
in_chroot bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q git make' \
  >"$work/git-make.log" 2>&1 || { tail -20 "$work/git-make.log" >&2; exit 1; }
say "clone"
in_chroot git clone -q --branch "$branch" file:///mnt/source /root/vantiro
cloned=$(now)

say "make run (log: $work/make-run.log)"
setsid chroot "$chroot_dir" /usr/bin/env -i HOME=/root USER=root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
  bash -c 'cd /root/vantiro && exec make run' > >(stamp_lines >"$work/make-run.log") 2>&1 &
run_pid=$!
shot=$chroot_dir/root/vantiro/build/run/vantiro-window.png
while [[ ! -s $shot ]]; do
  if ! kill -0 "$run_pid" 2>/dev/null; then
    tail -30 "$work/make-run.log" >&2
    say "make run ended before the window showed"
    exit 1
  fi
  if (($(now) - started > timeout_s)); then
    say "no window after ${timeout_s} s"
    exit 1
  fi
  sleep 5
done
shown=$(now)
# The first screenshot can catch the window before the page has drawn; a later one is
# kept (run.sh takes one every 5 s).
sleep 15
cp "$shot" "$shot_out"
apt_s=$(grep -o 'Fetched .* in [0-9hms ]*' "$work/make-run.log" | tail -1 || true)
say "window shown; screenshot: $shot_out"
say "git and make installed and cloned in $((cloned - started)) s"
say "make run from the clone to the window: $((shown - cloned)) s${apt_s:+ (apt: $apt_s)}"
apt_from=$(first_at 'bootstrap: installing') npm_from=$(first_at 'bootstrap: npm ci')
build_from=$(first_at '\[1/') build_to=$(last_at '\[[0-9]+/[0-9]+\]')
if [[ -n $apt_from && -n $npm_from && -n $build_from && -n $build_to ]]; then
  say "of which: Debian packages $((npm_from - apt_from)) s, npm ci, the interface and configuring" \
    "$((build_from - npm_from)) s, the programs' build $((build_to - build_from)) s," \
    "start-up to the window $((shown - build_to)) s"
fi
say "node in the chroot: $(in_chroot node --version), npm $(in_chroot npm --version)"

# The interface's tests on the Node the chroot has (Debian's, on a pristine system).
say "the interface's tests on that Node (log: $work/interface-tests.log)"
if in_chroot bash -c 'cd /root/vantiro/desktop/interface && npm test' >"$work/interface-tests.log" 2>&1; then
  say "interface tests: $(grep -E 'Tests +[0-9]+ passed' "$work/interface-tests.log" | tail -1 | tr -s ' ')"
else
  tail -30 "$work/interface-tests.log" >&2
  say "the interface's tests failed"
  exit 1
fi
