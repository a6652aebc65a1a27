#include "res/res_icon.h"

// The resources live in a static library: nothing would pull their registration into the
// program unless something calls it. (Q_INIT_RESOURCE must not stand inside a namespace.)
static void RegisterResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(res);
        return true;
    }();
    (void)registered;
}

QString ResIconPath(int id) {
    RegisterResources();
    return id == kWindowIconId ? QStringLiteral(":/res/icon128.ico") : QString();
}

QIcon LoadResIcon(int id) {
    QString path = ResIconPath(id);
    return path.isEmpty() ? QIcon() : QIcon(path);
}
