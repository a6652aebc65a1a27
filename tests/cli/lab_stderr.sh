# shellcheck shell=bash
# Sourced by the lab's bench scripts: where the command line's standard error goes. Into
# WORK/cli.err, on descriptor 3; with a file WORK/journal, through a pipe as a service's goes
# into the journal's stream: "stream" has the command line's JOURNAL_STREAM name that pipe
# (its device and inode, as systemd names its stream), "other" name another file (a variable
# a process inherited from a service whose standard error has gone elsewhere since).
# open_stderr WORK sets stderr_env, the words to run the command line with (env VAR=...);
# close_stderr, once the command line has ended, closes the pipe and waits for its reader,
# which ends once every process that holds it has (call it before a plain `wait`, which
# waits for the reader as well).
open_stderr() {  # work
    # shellcheck disable=SC2034 # the caller runs the command line with it
    stderr_env=() stderr_reader=
    if [ ! -r "$1/journal" ]; then
        exec 3>"$1/cli.err"
        return
    fi
    exec 3> >(exec cat >"$1/cli.err")
    stderr_reader=$!
    local stream
    stream=$(stat -L -c %d:%i /dev/fd/3)
    [ "$(cat "$1/journal")" = stream ] || stream=$(stat -c %d:%i "$1/batch.csv")
    # shellcheck disable=SC2034 # the caller runs the command line with it
    stderr_env=(env "JOURNAL_STREAM=$stream")
}

close_stderr() {
    exec 3>&-
    [ -z "$stderr_reader" ] || wait "$stderr_reader"
}
