// Icon resources by number. Icon 128 is the big and small window icon of every window.
#pragma once

#include <QIcon>
#include <QString>

// The resource path of icon `id`, or empty when there is no such icon.
QString ResIconPath(int id);

// Icon `id`; a null icon when there is none.
QIcon LoadResIcon(int id);
