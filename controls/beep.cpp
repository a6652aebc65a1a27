/*
 * Sends each beep to the sink if one is set, else to the desktop's bell.
 */
#include "controls/beep.h"

#include <QApplication>

namespace {

std::function<void()>& Sink() {
    static std::function<void()> sink;
    return sink;
}

}  // namespace

void Beep() {
    if (Sink())
        Sink()();
    else
        QApplication::beep();
}

void SetBeepSink(std::function<void()> sink) {
    Sink() = std::move(sink);
}
