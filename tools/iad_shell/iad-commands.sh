# shellcheck shell=sh
# The IAD's command line as functions of busybox's interactive shell (read through ENV): each
# command the wizard sends is one, and the prompt says the mode, as the device's does.
PS1='IAD>'
enable() { PS1='IAD#'; }
configure() { PS1='IAD(config)#'; }
undo() { :; }
pppoe() { :; }
ipaddress() { printf 'The WAN mode will change. Continue?[Y|N]:'; }
y() { printf 'Network status changed,please wait...\n'; }
# The first "exit" leaves configuration mode, the second the console.
leave() {
    if [ "$PS1" = 'IAD TERMINAL#' ]; then
        printf 'console exit\n'
        \exit 0
    fi
    PS1='IAD TERMINAL#'
}
alias exit=leave
