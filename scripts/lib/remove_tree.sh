# remove_tree DIR WHO — removes DIR, giving a straggler still writing into it (a web process
# on its way out) a second to finish. Tidying up never turns a command's verdict: when DIR
# cannot go, WHO says so on standard error and this still returns 0.
remove_tree() {
  local _
  for _ in 1 2 3 4 5; do
    rm -rf "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  echo "$2: could not remove $1" >&2
}
