# What bench/run and bench/profile share: the tools, nginx serving $work/www on loopback, timing a
# command, and a phone root where Pelkan downloads URLs with its default settings. Sourced; the
# caller sets `here` (the source tree), `work` (a tmpfs folder) and `port`.

# BENCH_BUILD: a build folder made already (another commit's, to compare in one sitting), used as
# it stands; otherwise build/ of this tree, brought up to date.
build=${BENCH_BUILD:-$here/build}

# Installs the Debian packages named when a command of theirs is missing.
need_packages() {
  local need=() pair
  for pair in "$@"; do
    local command=${pair%%=*} package=${pair#*=}
    command -v "$command" >/dev/null || [ -x "/usr/sbin/$command" ] || [ -x "/usr/bin/$command" ] ||
      need+=("$package")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  local sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
  # nginx's package starts a server of its own on port 80; the benchmarks run their own.
  $sudo_cmd service nginx stop >/dev/null 2>&1 || true
}

build_phone() {
  [ -n "${BENCH_BUILD:-}" ] && return 0
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "${JOBS:-4}" --target phonesim Pelkan engine_bench >/dev/null
}

# Starts nginx on 127.0.0.1:$port serving $work/www; it stops, and $work goes, when the shell
# exits (the files take gigabytes of memory in tmpfs).
start_server() {
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  mkdir -p "$work/www" "$work/nginx/tmp" "$work/out"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
daemon on;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/tmp; proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp; uwsgi_temp_path $work/nginx/tmp; scgi_temp_path $work/nginx/tmp;
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
  "$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx/"
  trap '"$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx/" -s stop 2>/dev/null || true; rm -rf "$work"' EXIT
  base="http://127.0.0.1:$port"
}

# Runs a command under /usr/bin/time and prints "wall cpu rss_kib user sys".
measure() {
  local log="$work/time.log"
  /usr/bin/time -f "%e %U %S %M" -o "$log" "$@" >/dev/null 2>"$work/err.log" || {
    echo "failed: $*" >&2; cat "$work/err.log" >&2; return 1; }
  awk '{printf "%.3f %.3f %d %.3f %.3f\n", $1, $2 + $3, $4, $2, $3}' "$log"
}

# A phonesim script in which Pelkan downloads the URLs handed over, one after another, into tmpfs;
# with LIST_OPEN=1 the downloads list stays open after OK.
phone_script() {
  local count=$#
  echo "install"
  echo "run 4:\\ZBin\\Pelkan.elf"
  [ "${LIST_OPEN:-0}" = 1 ] && echo "config 4:\\ZBin\\etc\\Pelkan.bcfg \"Close GUI after add\" 0"
  for url in "$@"; do
    echo "ipc PelkanD 0 $url"
    echo "wait-until \"URL:\" 10"
    echo "key lsoft"
  done
  # Every download is in the queue file and none is anything but completed.
  echo "wait-file 4:\\ZBin\\Pelkan\\List.txt \"^(?![\\s\\S]*State=[0-46])[\\s\\S]*TotalDownloads=$count\\r\" 3600"
  echo "quit"
}

# Writes the script for the URLs to $work/script.phs and makes a fresh phone root, $work/phone.
prepare_phone() {
  rm -rf "$work/phone"; mkdir -p "$work/phone"
  phone_script "$@" >"$work/script.phs"
}

run_phone() {
  prepare_phone "$@"
  measure "$build/bin/phonesim" --root "$work/phone" --headless --script "$work/script.phs"
}
