#include "app/platform_init.h"

bool AfxSocketInit() {
    return true;
}
bool AfxInitRichEdit() {
    return true;
}
