#!/usr/bin/env bash
# Plays a match against tamrik-server from Node's `ws` package: installs the package into WORK_DIR
# (once per lock file), starts the server on a free loopback port, runs ws_player.js, and stops the
# server with SIGTERM, which must end it with status 0 within two seconds.
#   run.sh SERVER_BINARY WORK_DIR
set -euo pipefail
server=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -d "$work/node_modules/ws" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$server" --listen "127.0.0.1:$port" >"$work/server.log" 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 $pid 2>/dev/null || { cat "$work/server.log"; echo "the server did not start"; exit 1; }
  sleep 0.05
done

NODE_PATH="$work/node_modules" node "$here/ws_player.js" "ws://127.0.0.1:$port" 120 || { cat "$work/server.log"; exit 1; }

kill -TERM $pid
for _ in $(seq 40); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.05
done
if kill -0 $pid 2>/dev/null; then cat "$work/server.log"; echo "the server did not stop within 2 s of SIGTERM"; exit 1; fi
trap - EXIT
wait $pid || { status=$?; cat "$work/server.log"; echo "the server exited with $status after SIGTERM"; exit 1; }
echo "interop: the server stopped cleanly"
