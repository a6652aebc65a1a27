/*
 * Reports both libraries as usable and makes the process ignore SIGPIPE.
 */
#include "app/platform_init.h"

#include <signal.h>

bool AfxSocketInit() {
    return true;
}
bool AfxInitRichEdit() {
    return true;
}
void IgnoreBrokenPipes() {
    signal(SIGPIPE, SIG_IGN);
}
