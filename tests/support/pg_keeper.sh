#!/bin/sh
# Keeps a private PostgreSQL server for one test: makes its cluster in DIR as USER (empty:
# the caller's own user), starts and stops it on the commands "start" and "stop" read from
# standard input, and when standard input ends (the test is over, or it crashed) stops the
# server and removes DIR. The test starts it in a session of its own, so that nothing but the
# end of its input stops it early.
#   pg_keeper.sh DIR USER BINDIR [SETTING=VALUE...]
# Says "ready", "started", "stopped" or "failed: WHY" on standard output, a line each.
set -u
dir=$1 user=$2 bin=$3
shift 3
server=

# The command as the server's user.
as_user() {
    if [ -n "$user" ]; then
        exec setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
    fi
    exec "$@"
}

start() {  # settings
    for setting; do
        set -- "$@" -c "$setting"
        shift
    done
    (as_user "$bin/postgres" -D "$dir/data" -k "$dir" -c listen_addresses= -c fsync=off \
        -c logging_collector=off "$@" </dev/null >>"$dir/server.log" 2>&1) &
    server=$!
}

stop() {
    [ -n "$server" ] || return 0
    kill -INT "$server" 2>/dev/null  # a fast shutdown; the server removes its pid file last
    tries=0
    while [ -e "$dir/data/postmaster.pid" ] && [ "$tries" -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -KILL "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    server=
}

if [ -n "$user" ] && ! chown "$user:" "$dir"; then
    echo "failed: cannot give $dir to $user"
elif ! (as_user "$bin/initdb" -D "$dir/data" -U tarnvex -A trust --no-sync -E UTF8 \
    --locale=C) >"$dir/initdb.log" 2>&1; then
    echo "failed: initdb: $(tail -n 2 "$dir/initdb.log" | tr '\n' ' ')"
else
    echo ready
fi

while read -r command; do
    case $command in
    start) start "$@" && echo started ;;
    stop) stop && echo stopped ;;
    esac
done
stop
rm -rf "$dir"
