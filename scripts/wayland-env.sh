#!/usr/bin/env bash
# wayland-env.sh COMMAND [ARGS...]
#
# Runs COMMAND inside a private, headless Wayland session and tears it down afterwards:
#   - the sway compositor on its headless backend (one 1920x1080 output, HEADLESS-1),
#   - PipeWire with WirePlumber and its PulseAudio server: the null sink "vantiro_speaker"
#     is the default sink (its monitor is the system sound), "vantiro_mic" the default
#     source (a remap of the null sink "vantiro_mic_feed"'s monitor),
#   - xdg-desktop-portal with the wlroots backend, on a private session bus whose only
#     activatable service is the permission store (where restore tokens live),
#   - private HOME and XDG folders.
# sway refuses to run as root: as root, the session and COMMAND run as the system user
# "vantiro-wayland" (made here when missing); as anyone else, as that user.
#
# The portal's output chooser is a small script: it answers HEADLESS-1, appends one line
# to $VANTIRO_WAYLAND_CHOOSER_LOG for every time the user would have been asked, and
# refuses (exit 1) while the file $VANTIRO_WAYLAND_CHOOSER_REFUSE exists, and takes 8 s
# to answer while $VANTIRO_WAYLAND_CHOOSER_SLOW exists.
# Exported for COMMAND: VANTIRO_WAYLAND_ENV=1, VANTIRO_WAYLAND_CHOOSER_LOG,
# VANTIRO_WAYLAND_CHOOSER_REFUSE, VANTIRO_WAYLAND_CHOOSER_SLOW, VANTIRO_TEST_SPEAKER_SINK, VANTIRO_TEST_MIC_SINK,
# WAYLAND_DISPLAY, SWAYSOCK.
#
# When the session cannot start (a program missing, sway or the portal failing) it says
# why on standard error and exits 77, which CTest counts as a skip.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readonly user_name=vantiro-wayland
readonly skip_status=77

skip() {
  echo "wayland-env: cannot start a Wayland session: $*" >&2
  exit "$skip_status"
}

# Polls `$@` every 20 ms for up to 10 s.
wait_for() {
  local _
  for _ in $(seq 500); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.02
  done
  return 1
}

if [[ "${1:-}" == "--inside" ]]; then
  shift
  tmp=$VANTIRO_WAYLAND_TMP
  pids=()
  # Every other process of this session: the command's own children (the app, its web
  # process) and what the bus started for them outlive the ones started here for a moment,
  # and would still be writing into the session's folders when they are removed.
  # Only where this script leads the session (the outer part starts it so): anywhere else
  # the session is someone's terminal.
  own_session=no
  [[ "$(ps -o sid= -p $$ | tr -d ' ')" == "$$" ]] && own_session=yes
  strays() {
    local pid listed
    [[ $own_session == yes ]] || return 0
    listed=$(pgrep -s 0) || return 0
    for pid in $listed; do
      [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
      [[ -d /proc/$pid ]] && echo "$pid"
    done
    return 0
  }
  cleanup() {
    local pid _
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # shellcheck disable=SC2046
    kill $(strays) 2>/dev/null || true
    for _ in $(seq 100); do
      [[ -z "$(strays)" ]] && return 0
      sleep 0.05
    done
    # shellcheck disable=SC2046
    kill -KILL $(strays) 2>/dev/null || true
  }
  trap cleanup EXIT
  logs() {
    local f
    for f in "$tmp"/log/*.log; do
      echo "--- ${f##*/}" >&2
      tail -n 15 "$f" >&2
    done
  }
  start_failed() {
    logs
    skip "$*"
  }
  has_name() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
  }

  # The private bus, with the permission store as its only activatable service.
  dbus-daemon --nofork --config-file="$tmp/bus.conf" --print-address=3 \
    3>"$tmp/bus-address" 2>"$tmp/log/dbus.log" &
  pids+=($!)
  wait_for test -s "$tmp/bus-address" || start_failed "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus-address")
  export DBUS_SESSION_BUS_ADDRESS

  # 1. sway, ready when its sockets exist and it reports the output at full width.
  sway -c "$tmp/sway.config" >"$tmp/log/sway.log" 2>&1 &
  pids+=($!)
  find_sockets() {
    local socket
    socket=$(cd "$XDG_RUNTIME_DIR" && ls -1 wayland-[0-9]* 2>/dev/null | grep -v lock | head -n 1)
    [[ -n "$socket" ]] || return 1
    WAYLAND_DISPLAY=$socket
    SWAYSOCK=$(ls -1 "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [[ -n "$SWAYSOCK" ]] || return 1
    export WAYLAND_DISPLAY SWAYSOCK
    swaymsg -t get_outputs -r | grep -q '"width": 1920'
  }
  wait_for find_sockets || start_failed "sway did not start"
  find_sockets
  dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME SWAYSOCK

  # 2. PipeWire, then WirePlumber and the PulseAudio server.
  pipewire >"$tmp/log/pipewire.log" 2>&1 &
  pids+=($!)
  wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || start_failed "PipeWire did not start"
  wireplumber >"$tmp/log/wireplumber.log" 2>&1 &
  pids+=($!)
  pipewire-pulse >"$tmp/log/pipewire-pulse.log" 2>&1 &
  pids+=($!)
  wait_for pactl info || start_failed "PipeWire's PulseAudio server did not answer"
  wait_for sh -c 'pw-cli ls Client | grep -q WirePlumber' || start_failed "WirePlumber did not start"
  {
    pactl load-module module-null-sink sink_name=vantiro_speaker rate=48000 channels=2 \
      sink_properties=device.description=Speaker
    pactl load-module module-null-sink sink_name=vantiro_mic_feed rate=44100 channels=1 \
      sink_properties=device.description=MicFeed
    pactl load-module module-remap-source source_name=vantiro_mic master=vantiro_mic_feed.monitor \
      source_properties=device.description=Microphone
  } >/dev/null || start_failed "cannot make the test's speaker and microphone"
  wait_for pactl set-default-sink vantiro_speaker || start_failed "no default sink"
  wait_for pactl set-default-source vantiro_mic || start_failed "no default source"

  # 3. The portal's wlroots backend (with the shared-memory shim: no GPU here), then the
  # portal itself.
  LD_PRELOAD="$tmp/xdpw-shm-shim.so" /usr/libexec/xdg-desktop-portal-wlr -l DEBUG \
    -c "$tmp/xdpw.config" >"$tmp/log/xdpw.log" 2>&1 &
  pids+=($!)
  wait_for has_name org.freedesktop.impl.portal.desktop.wlr ||
    start_failed "the portal's wlroots backend did not start"
  /usr/libexec/xdg-desktop-portal >"$tmp/log/portal.log" 2>&1 &
  pids+=($!)
  portal_ready() {
    has_name org.freedesktop.portal.Desktop &&
      gdbus introspect --session -d org.freedesktop.portal.Desktop \
        -o /org/freedesktop/portal/desktop | grep -q org.freedesktop.portal.ScreenCast
  }
  wait_for portal_ready || start_failed "the desktop portal offers no ScreenCast"

  export VANTIRO_WAYLAND_ENV=1
  export VANTIRO_TEST_SPEAKER_SINK=vantiro_speaker VANTIRO_TEST_MIC_SINK=vantiro_mic_feed
  status=0
  "$@" || status=$?
  [[ -z "${VANTIRO_WAYLAND_ENV_LOGS:-}" ]] || logs
  exit "$status"
fi

[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
for tool in sway swaymsg pipewire wireplumber pipewire-pulse pactl pw-cli dbus-daemon \
  dbus-update-activation-environment gdbus gcc setpriv setsid pgrep; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/bootstrap.sh installs it)"
done
for program in /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr \
  /usr/libexec/xdg-permission-store; do
  [[ -x "$program" ]] || skip "$program is missing (bash scripts/bootstrap.sh installs it)"
done

run_as=()
if [[ $(id -u) -eq 0 ]]; then
  if ! id -u "$user_name" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
      "$user_name" 2>/dev/null || id -u "$user_name" >/dev/null 2>&1 ||
      skip "cannot create the user $user_name"
  fi
  run_as=(setpriv --reuid "$user_name" --regid "$user_name" --init-groups)
  owner=$user_name
else
  owner=$(id -un)
fi

tmp=$(mktemp -d /tmp/vantiro-wayland.XXXXXX)
source "$here/lib/remove_tree.sh"
trap 'remove_tree "$tmp" wayland-env' EXIT
mkdir -p "$tmp"/{run,home,config,data,state,cache,log,dbus-services}
gcc -shared -fPIC -O2 -o "$tmp/xdpw-shm-shim.so" "$here/wayland/xdpw-shm-shim.c" -ldl ||
  skip "cannot build the portal backend's shim"

cat >"$tmp/sway.config" <<CONF
output HEADLESS-1 resolution 1920x1080 position 0 0 background #204080 solid_color
default_border none
focus_follows_mouse no
xwayland disable
CONF
cat >"$tmp/chooser" <<'SH'
#!/bin/sh
# The portal asks which output to share: the person at the screen, as a script.
echo asked >>"$VANTIRO_WAYLAND_CHOOSER_LOG"
[ -e "$VANTIRO_WAYLAND_CHOOSER_REFUSE" ] && exit 1
# A person who takes their time (the backend waits for the chooser meanwhile).
[ -e "$VANTIRO_WAYLAND_CHOOSER_SLOW" ] && sleep 8
echo HEADLESS-1
SH
chmod 755 "$tmp/chooser"
cat >"$tmp/xdpw.config" <<CONF
[screencast]
chooser_type=simple
chooser_cmd=$tmp/chooser
CONF
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$tmp/run/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$tmp/dbus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
cat >"$tmp/dbus-services/org.freedesktop.impl.portal.PermissionStore.service" <<CONF
[D-BUS Service]
Name=org.freedesktop.impl.portal.PermissionStore
Exec=/usr/libexec/xdg-permission-store
CONF
chmod 755 "$tmp"
chown -R "$owner" "$tmp"
chmod 700 "$tmp/run" "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/state" "$tmp/cache"

# The session runs as a session (setsid) of its own, so that its cleanup can find every
# process it started, whoever their parent has become.
status=0
"${run_as[@]}" setsid --wait env -u DISPLAY -u PULSE_SERVER -u WAYLAND_DISPLAY -u SWAYSOCK \
  -u DBUS_SESSION_BUS_ADDRESS -u XAUTHORITY -u GNOME_KEYRING_CONTROL \
  HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config" \
  XDG_DATA_HOME="$tmp/data" XDG_STATE_HOME="$tmp/state" XDG_CACHE_HOME="$tmp/cache" \
  XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
  VANTIRO_WAYLAND_TMP="$tmp" VANTIRO_WAYLAND_CHOOSER_LOG="$tmp/chooser-asked" \
  VANTIRO_WAYLAND_CHOOSER_REFUSE="$tmp/chooser-refuses" \
  VANTIRO_WAYLAND_CHOOSER_SLOW="$tmp/chooser-slow" \
  bash "$here/wayland-env.sh" --inside "$@" || status=$?
exit "$status"
