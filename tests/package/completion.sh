#!/usr/bin/env bash
# Bash completion of the command line, as bash-completion finds it in an install of the command
# line's package: loaded on first use, what each word completes to, and every option and
# command that the program's own --help names, so that a new one fails here until it
# completes too. Port names are the network namespaces under /run/netns, the ports' marks under
# /run/tarnvex-mini/ports and the interfaces of the namespace the shell runs in: all are played
# in private namespaces of this test's own.
# Usage: completion.sh BUILD_DIR
#        completion.sh --inside PREFIX FILES   (in the private namespaces)
set -euo pipefail
# A pipe ends in `grep >/dev/null`, never `grep -q`: grep -q stops reading at its first match,
# and the writer's SIGPIPE then fails the whole pipe under pipefail.
fail() { echo "FAIL: $*" >&2; exit 1; }
loader=/usr/share/bash-completion/bash_completion

if [ "$1" != --inside ]; then
  build=$1
  [ -f "$loader" ] || fail "bash-completion is not installed (tools/install-deps.sh installs it)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cmake --install "$build" --prefix "$work/usr" --component cli >/dev/null
  mkdir -p "$work/files/sub"
  touch "$work/files/bench.csv" "$work/files/batch-old.csv" "$work/files/pw.txt" \
    "$work/files/results.csv"
  # Not exec: the trap above removes the work folder once the inner run is over.
  status=0
  unshare --user --map-root-user --mount --net -- bash "$0" --inside "$work/usr" "$work/files" ||
    status=$?
  exit "$status"
fi
prefix=$2 files=$3

# The station: three ports' namespaces (names are all that completion reads of them) and two
# interfaces beside the loopback. /run and /sys are this mount namespace's own (mount -n:
# without it mount would make /run/mount on this system before /run is replaced).
mount -n -t tmpfs tmpfs /run
mkdir -p /run/netns /run/tarnvex-mini/ports
touch /run/netns/port1 /run/netns/port2 /run/netns/lab3 '/run/netns/a&b'
# The ports that setup made (lab3 is another program's namespace).
touch /run/tarnvex-mini/ports/port1 /run/tarnvex-mini/ports/port2
mount -n -t sysfs sysfs /sys
ip link add tvc-a type veth peer name tvc-b

# The shell of a user of the installed command line: bash-completion, and no completion of
# the user's own; the install's data folder where a system has /usr/share.
export XDG_DATA_DIRS=$prefix/share BASH_COMPLETION_USER_DIR=/nonexistent
# shellcheck disable=SC1090
. "$loader"
cli=$prefix/bin/tarnvex-mini-cli
cd "$files"

# The first completion of the command loads its completion, as bash does through
# bash-completion's default completion.
_completion_loader tarnvex-mini-cli || true
registered=$(complete -p tarnvex-mini-cli 2>/dev/null) || fail "bash-completion found no completion of tarnvex-mini-cli"
[[ $registered =~ ^complete\ -F\ ([A-Za-z_][A-Za-z0-9_]*)\ tarnvex-mini-cli$ ]] ||
  fail "tarnvex-mini-cli is not completed by a function: $registered"
function=${BASH_REMATCH[1]}

# What completing at the end of LINE offers, sorted, one per line. The line is split into
# words as readline splits it: at blanks, and "=" as a word of its own.
completions() {
  local line=$1 i c word='' words=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [ "$c" = ' ' ]; then
      [ -z "$word" ] || words+=("$word")
      word=''
    elif [ "$c" = = ]; then
      [ -z "$word" ] || words+=("$word")
      words+=('=')
      word=''
    else
      word+=$c
    fi
  done
  words+=("$word")
  COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  "$function" tarnvex-mini-cli "$word" "${words[COMP_CWORD - 1]}" 2>/dev/null
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}
offered() { completions "$1" | tr '\n' ' ' | sed 's/ $//'; }

# Each row: the line, and exactly what completing its last word offers.
while IFS='|' read -r line expected; do
  [ -n "$line" ] || continue
  actual=$(offered "$line")
  [ "$actual" = "$expected" ] || fail "'$line' completes to '$actual', not '$expected'"
done <<'ROWS'
tarnvex-mini-cli --ba|--batch
tarnvex-mini-cli --log|--log --login-password-file --login-password-stdin --login-user
tarnvex-mini-cli |agreement dhcp ports pppoe queue static
tarnvex-mini-cli --json d|dhcp
tarnvex-mini-cli --user alice p|ports pppoe
tarnvex-mini-cli -- p|ports pppoe
tarnvex-mini-cli -- --b|
tarnvex-mini-cli --batch b|batch-old.csv bench.csv
tarnvex-mini-cli --batch=be|bench.csv
tarnvex-mini-cli --batch |batch-old.csv bench.csv pw.txt results.csv sub
tarnvex-mini-cli --log r|results.csv
tarnvex-mini-cli --password-file p|pw.txt
tarnvex-mini-cli --login-password-file=p|pw.txt
tarnvex-mini-cli --transcript s|sub
tarnvex-mini-cli --user |
tarnvex-mini-cli --login-user=|
tarnvex-mini-cli pppoe --user |
tarnvex-mini-cli --batch bench.csv |
tarnvex-mini-cli --batch bench.csv --lo|--log --login-password-file --login-password-stdin --login-user
tarnvex-mini-cli static 192.168.1.10 |
tarnvex-mini-cli --ports |a&b lab3 port1 port2
tarnvex-mini-cli --ports=port1,|port1,a&b port1,lab3 port1,port2
tarnvex-mini-cli --ports=a&b,p|a&b,port1 a&b,port2
tarnvex-mini-cli --batch bench.csv --ports port2,p|port2,port1
tarnvex-mini-cli ports |list setup teardown
tarnvex-mini-cli --json ports s|setup
tarnvex-mini-cli ports setup |tvc-a tvc-b
tarnvex-mini-cli ports setup tvc-a |tvc-b
tarnvex-mini-cli ports teardown |port1 port2
tarnvex-mini-cli ports teardown port1 p|port2
tarnvex-mini-cli ports list |
tarnvex-mini-cli --batch bench.csv --retry |
tarnvex-mini-cli --batch bench.csv --retry=|
tarnvex-mini-cli --batch bench.csv --retry 2 --dr|--dry-run
tarnvex-mini-cli --batch bench.csv --log results.csv --ag|--again
tarnvex-mini-cli --que|--queue
tarnvex-mini-cli --queue |
tarnvex-mini-cli --queue=service=line |
tarnvex-mini-cli --queue service=line --st|--station
tarnvex-mini-cli --queue service=line --station |
tarnvex-mini-cli queue |export import init requeue status
tarnvex-mini-cli --json queue s|status
tarnvex-mini-cli queue import service=line b|batch-old.csv bench.csv
tarnvex-mini-cli queue export service=line r|results.csv
tarnvex-mini-cli queue status service=line |
tarnvex-mini-cli queue requeue service=line |
tarnvex-mini-cli queue init service=line --silent-after |
tarnvex-mini-cli --batch bench.csv --metrics-dir |sub
tarnvex-mini-cli --batch bench.csv --metrics-dir=s|sub
tarnvex-mini-cli --batch bench.csv --metrics-dir sub |
tarnvex-mini-cli --queue service=line --metrics-dir |sub
ROWS

# Everything the program's --help names. Options: every -x or --name that stands as a word
# (not "--option=VALUE", which tells the form), with the word after it when that is a value
# (upper case: FILE, NAME...). Commands: the lower-case words of each synopsis line, the first
# the command and the next its sub-command; "a|b" offers either, and " | " starts another
# synopsis.
help=$("$cli" --help) || fail "tarnvex-mini-cli --help failed"
all_options=$(completions "tarnvex-mini-cli -")
top=$(completions "tarnvex-mini-cli ")
checked=0
while read -r option value; do
  grep -qxF -- "$option" <<<"$all_options" || fail "--help names $option, which does not complete"
  case $value in
    FILE*)
      [ "$(completions "tarnvex-mini-cli $option ")" = "$(printf '%s\n' * | LC_ALL=C sort)" ] ||
        fail "$option takes $value, but its value does not complete to files"
      ;;
    DIR*)
      [ "$(completions "tarnvex-mini-cli $option ")" = "$(printf '%s\n' */ | sed 's:/$::' | LC_ALL=C sort)" ] ||
        fail "$option takes $value, but its value does not complete to folders"
      ;;
    '') ;;
    *)
      ! completions "tarnvex-mini-cli $option " | grep -xF -f <(printf '%s\n' *) >/dev/null ||
        fail "$option takes $value, but its value completes to files"
      ;;
  esac
  checked=$((checked + 1))
done < <(grep -oP '(?<![^][ |])--?[a-z][-a-z]*( [A-Z][^] |]*)?(?=[] |]|$)' <<<"$help" | sort -u)
((checked >= 10)) || fail "only $checked options found in --help: $help"

commands=0
while IFS= read -r synopsis; do
  while IFS= read -r alternative; do
    read -ra tokens <<<"$alternative"
    words=()
    for token in "${tokens[@]}"; do
      [[ $token =~ ^[a-z]+(\|[a-z]+)*$ ]] || break
      words+=("$token")
    done
    ((${#words[@]})) || continue
    for command in ${words[0]//|/ }; do
      grep -qxF "$command" <<<"$top" || fail "--help names the command $command, which does not complete"
      commands=$((commands + 1))
      [ -n "${words[1]-}" ] || continue
      for sub in ${words[1]//|/ }; do
        completions "tarnvex-mini-cli $command " | grep -xF "$sub" >/dev/null ||
          fail "--help names '$command $sub', and $sub does not complete after $command"
      done
    done
  done <<<"${synopsis// | /$'\n'}"
done < <(sed -nE 's/^(usage: | +)tarnvex-mini-cli (\[OPTIONS\] )?//p' <<<"$help")
((commands >= 4)) || fail "only $commands commands found in --help: $help"
# The other direction: everything the completion offers, the program takes. An option is
# named by --help or at least known to the program (-h beside --help); a command or a ports
# sub-command is named by --help.
offered_count=0
while IFS= read -r option; do
  if ! grep -F -- "$option" <<<"$help" >/dev/null; then
    error=$("$cli" "$option" </dev/null 2>&1 >/dev/null) || true
    ! grep -F "unknown option" <<<"$error" >/dev/null || fail "$option completes, but the program does not know it"
  fi
  offered_count=$((offered_count + 1))
done <<<"$all_options"
while IFS= read -r command; do
  grep -E "(^| )(\[OPTIONS\] |\[--json\] )?$command( |$)" <<<"$help" >/dev/null ||
    fail "$command completes as a command, but --help names no such command"
  offered_count=$((offered_count + 1))
done <<<"$top"
while IFS= read -r sub; do
  grep -E " ports $sub( |$)" <<<"$help" >/dev/null ||
    fail "ports $sub completes, but --help names no ports $sub"
  offered_count=$((offered_count + 1))
done < <(completions "tarnvex-mini-cli ports ")
while IFS= read -r sub; do
  grep -E " queue $sub( |$)" <<<"$help" >/dev/null ||
    fail "queue $sub completes, but --help names no queue $sub"
  offered_count=$((offered_count + 1))
done < <(completions "tarnvex-mini-cli queue ")
echo "completion: loaded by bash-completion, $checked options and $commands commands of --help complete, $offered_count offered words the program takes"
