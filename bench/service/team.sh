#!/usr/bin/env bash
# The deck service for a team: several instances on one PostgreSQL database, each measured
# against a peer in the same run (bench/service/run.sh runs this as its section 6):
#   1. cloud-job claims per second and the slowest claim with 1, 2 and 3 instances on
#      PostgreSQL, against one instance on SQLite;
#   2. cloud jobs that wait (JOB_MS) rather than work, run by the real job runner of 1 and
#      3 instances: the throughput of three against one (the goal: at least 2.5 times);
#   3. the API (GET /credits, POST /login one request in ten) under 50 clients at once, on
#      one instance and on three (the clients split among them), and the 5xx answers.
# A private PostgreSQL cluster is made by pg_virtualenv for the run and dropped after.
# Uses the programs from build/bin (or $VANTIRO_BIN).
set -euo pipefail
if [[ "${1:-}" != --inside ]]; then
  command -v pg_virtualenv >/dev/null || { echo "bench/service/team: pg_virtualenv (postgresql-common) is missing" >&2; exit 1; }
  exec pg_virtualenv -t -o fsync=off bash "$0" --inside
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${VANTIRO_BIN:-$root/build/bin}
for program in vantiro-service vantiro-bench-team; do
  [[ -x "$bin/$program" ]] || { echo "bench/service/team: $bin/$program is not built" >&2; exit 1; }
done
work=$(mktemp -d /tmp/vantiro-bench-team.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
ratio() { echo "scale=2; $1 / $2" | bc -l; }
jobs_count=${BENCH_TEAM_JOBS:-300}
job_ms=${BENCH_TEAM_JOB_MS:-200}

# A fresh database for each measurement; its connection string (password from PGPASSWORD).
fresh_db() {
  local name=bench_$RANDOM$RANDOM
  psql -q -c "CREATE DATABASE $name" postgres
  echo "postgresql://$PGUSER@$PGHOST:$PGPORT/$name"
}

echo
echo "cloud-job claims, $jobs_count jobs, each ended at once"
printf "  %-22s %12s %16s %10s\n" store "claims/s" "slowest claim ms" "vs SQLite"
read -r _ _ sqlite_rate sqlite_slowest < <("$bin/vantiro-bench-team" claims "sqlite:$work/claims.sqlite3" 1 "$jobs_count")
printf "  %-22s %12s %16s %10s\n" "SQLite, 1 instance" "$sqlite_rate" "$sqlite_slowest" 1.00
for n in 1 2 3; do
  read -r _ _ rate slowest < <("$bin/vantiro-bench-team" claims "$(fresh_db)" "$n" "$jobs_count")
  printf "  %-22s %12s %16s %10s\n" "PostgreSQL, $n" "$rate" "$slowest" "$(ratio "$rate" "$sqlite_rate")"
done

echo
jobs_small=$((jobs_count / 5))
echo "cloud jobs that wait ${job_ms} ms, $jobs_small jobs, the real job runner"
printf "  %-22s %10s %10s %10s\n" store "jobs/s" seconds "vs one"
# The runners log each job; the result is the line that starts with "jobs".
run_jobs() { "$bin/vantiro-bench-team" jobs "$(fresh_db)" "$1" "$jobs_small" "$job_ms" | grep '^jobs '; }
read -r _ _ one_rate one_seconds < <(run_jobs 1)
printf "  %-22s %10s %10s %10s\n" "PostgreSQL, 1" "$one_rate" "$one_seconds" 1.00
read -r _ _ three_rate three_seconds < <(run_jobs 3)
printf "  %-22s %10s %10s %10s  (goal: 2.5 or more)\n" "PostgreSQL, 3" "$three_rate" "$three_seconds" \
  "$(ratio "$three_rate" "$one_rate")"

# Instances of the real program on one database; sets ports[] and key.
start_instances() {
  local count=$1 db=$2 i port
  ports=()
  for ((i = 0; i < count; i++)); do
    port=$((20000 + RANDOM % 20000))
    "$bin/vantiro-service" --port "$port" --data "$work/data-$port" --database "$db" >"$work/service-$port.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do grep -q "listening on" "$work/service-$port.log" && break; sleep 0.05; done
    grep -q "listening on" "$work/service-$port.log" || { cat "$work/service-$port.log" >&2; exit 1; }
    ports+=("$port")
  done
  curl -sf -o /dev/null -X POST "http://127.0.0.1:${ports[0]}/register" -H 'Content-Type: application/json' \
    -d '{"email":"bench@example.com","password":"bench password","client":"vantiro"}'
  local token
  token=$(grep -ho 'token=[A-Za-z0-9_-]*' "$work/data-${ports[0]}"/outbox/*.eml | head -1 | cut -d= -f2)
  key=$(curl -sf "http://127.0.0.1:${ports[-1]}/verify?token=$token" | sed 's/.*"api_key":"\([^"]*\)".*/\1/')
}
stop_instances() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  pids=()
}

echo
c++ -O2 -std=c++20 -pthread -o "$work/load_client" "$root/bench/service/load_client.cpp"
per_client=${BENCH_LOAD_REQUESTS:-40}
echo "the API under 50 clients, $per_client requests each (reads: GET /credits; sign-ins: POST /login, one in ten)"
printf "  %-12s %-9s %10s %8s %8s %8s %8s\n" instances kind "per s" "p99 ms" "max ms" failed busy
for count in 1 3; do
  start_instances "$count" "$(fresh_db)"
  : >"$work/load.out"
  share=$((50 / count))
  client_pids=()
  for ((i = 0; i < count; i++)); do
    clients=$share
    ((i == count - 1)) && clients=$((50 - share * (count - 1)))
    "$work/load_client" "${ports[$i]}" "$key" bench@example.com "bench password" "$clients" "$per_client" 10 \
      >>"$work/load.out" &
    client_pids+=($!)
  done
  for pid in "${client_pids[@]}"; do wait "$pid" || true; done
  # Rates add up over the instances; times are the worst of them.
  awk -v n="$count" '{ rate[$1] += $3; if ($5 > p99[$1]) p99[$1] = $5; if ($6 > max[$1]) max[$1] = $6;
                       failed[$1] += $7; busy[$1] += $8 }
       END { for (k in rate) printf "  %-12s %-9s %10.0f %8.1f %8.1f %8d %8d\n", n, k, rate[k], p99[k], max[k], failed[k], busy[k] }' \
    "$work/load.out"
  # A sign-in answered 503 with Retry-After is the service asking to repeat it ("busy"),
  # not a failure; any other 5xx is.
  grep -h " 5[0-9][0-9] [0-9]* ms" "$work"/service-*.log | grep -v "POST /login 503" >"$work/5xx" || true
  printf "  %-12s other 5xx answers: %s %s\n" "$count" "$(wc -l <"$work/5xx")" \
    "$(awk '{print $(NF-3), $(NF-2)}' "$work/5xx" | sort | uniq -c | tr -s ' ' | head -3 | tr '\n' ';')"
  stop_instances
  rm -f "$work"/service-*.log
done
