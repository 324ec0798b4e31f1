#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests and the benchmark: its files and its Unix socket in
# one folder, no TCP port. Clients connect with host=DIR dbname=postgres as user zovrtf
# (trusted), or as zovrtf_secret with the password in $DIR/password.
#   pg_cluster.sh available       exit 0 when the server's programs are installed
#   pg_cluster.sh bindir          prints the folder of the server's programs (psql too)
#   pg_cluster.sh start DIR [PID] makes and starts the cluster in DIR (made, or empty); with
#                                 PID, a watchdog stops it when that process has ended
#   pg_cluster.sh stop DIR        stops the server and removes DIR
# The server refuses to run as root, so as root it runs as nobody.
set -euo pipefail

bindir() {
    if [[ -n ${PG_BINDIR:-} ]]; then
        echo "$PG_BINDIR"
    elif command -v initdb >/dev/null; then
        dirname "$(readlink -f "$(command -v initdb)")"
    else
        # Debian keeps the server's programs out of PATH, one folder per major version.
        local found
        found=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
        [[ -n $found && -x $found/initdb ]] || return 1
        echo "$found"
    fi
}

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        # From /, since the caller's folder may be closed to nobody.
        (cd / && runuser -u nobody -- "$@")
    else
        "$@"
    fi
}

start() {
    local dir watch=${2:-} bin
    dir=$(realpath -m "$1")
    bin=$(bindir)
    mkdir -p "$dir"
    [[ $(id -u) -ne 0 ]] || chown nobody "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U zovrtf -A trust -E UTF8 --locale=C.UTF-8 -N \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; return 1; }
    # The role with a password signs in by SCRAM; the test user is trusted on the socket.
    sed -i '1i local all zovrtf_secret scram-sha-256' "$dir/data/pg_hba.conf"
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-k $dir -c listen_addresses='' -c fsync=off" start >/dev/null ||
        { cat "$dir/server.log" >&2; return 1; }
    # A fresh password each time; given on standard input, so no process list shows it.
    head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/password"
    printf "CREATE ROLE zovrtf_secret LOGIN PASSWORD '%s';\n" "$(cat "$dir/password")" |
        "$bin/psql" -X -q -h "$dir" -U zovrtf -d postgres -v ON_ERROR_STOP=1 >/dev/null
    if [[ -n $watch ]]; then
        # Detached from the caller's output, so that nothing waits on the watchdog.
        setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; "$2" stop "$3"' \
            watchdog "$watch" "$0" "$dir" </dev/null >/dev/null 2>&1 &
    fi
}

stop() {
    local dir bin
    dir=$(realpath -m "$1")
    bin=$(bindir)
    if [[ -f $dir/data/postmaster.pid ]]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

case ${1:-} in
available) bindir >/dev/null ;;
bindir) bindir ;;
start) start "$2" "${3:-}" ;;
stop) stop "$2" ;;
*)
    echo "usage: $0 available | bindir | start DIR [PID] | stop DIR" >&2
    exit 2
    ;;
esac
