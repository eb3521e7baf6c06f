#!/usr/bin/env bash
# A large live audience behind nginx and its push module (contrib/nginx/vantelo-live.conf,
# run by contrib/nginx/live_on_localhost.sh), everything on 127.0.0.1: VIEWERS event streams
# held by nginx, the first FETCHERS of them fetching each new picture (200 KB) from nginx's
# cache on their event, GENERATIONS pictures published by the program's server, which posts
# each generation to nginx as LivePublishURL makes the program do.
#   bench/live_nchan_bench.sh [VIEWERS [FETCHERS [GENERATIONS]]]   (defaults: 10000, 1000, 10)
# Prints, per picture, the time from publishing to the last viewer's event and to the last
# fetcher holding the picture, their percentiles, and how many requests for the picture
# reached the program's server.
set -euo pipefail
cd "$(dirname "$0")/.."
viewers="${1:-10000}"
fetchers="${2:-1000}"
generations="${3:-10}"

scripts/setup.sh bench
ulimit -n "$(ulimit -Hn)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_BENCH=ON -DVANTELO_TESTS=OFF >/dev/null
cmake --build build/bench -j2 --target bench_http_server bench_live_viewers >/dev/null

# shellcheck source=bench/lib/common.bash
source bench/lib/common.bash

mkdir -p "$work/www" "$work/nginx"
# nginx's workers run as an unprivileged user, who must reach their cache below it.
chmod 755 "$work"
head -c 204800 /dev/urandom > "$work/www/slide.jpg"
viewer_port=$(free_port)
publish_port=$(free_port)

build/bench/bench/bench_http_server --live --push "http://127.0.0.1:$publish_port/vantelo-publish" "$work/www" 0 > "$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
NGINX_WORKERS=1 contrib/nginx/live_on_localhost.sh "$port" "$viewer_port" "$publish_port" "$work/nginx" > "$work/nginx.out" 2>&1 &
pids+=($!)
wait_listening "$viewer_port"
wait_listening "$publish_port"
# The channel holds the current generation before the viewers come.
curl -s -X POST -H 'Content-Length: 0' "http://127.0.0.1:$port/publish" > /dev/null
sleep 0.5

echo "machine load before: $(cut -d' ' -f1-3 /proc/loadavg)"
before=$(curl -s "http://127.0.0.1:$port/count")
build/bench/bench/bench_live_viewers measure "$port" "$viewer_port" "$viewers" "$fetchers" "$generations"
after=$(curl -s "http://127.0.0.1:$port/count")
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "requests for slide.jpg that reached the program: $((after - before)) for $generations pictures" \
     "(and $fetchers viewers fetching each)"
