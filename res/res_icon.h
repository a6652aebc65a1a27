// Icon resources by number.
#pragma once

#include <QIcon>
#include <QString>

// The big and small window icon of every window.
inline constexpr int kWindowIconId = 128;

// The resource path of icon `id`, or empty when there is no such icon.
QString ResIconPath(int id);

// Icon `id`; a null icon when there is none.
QIcon LoadResIcon(int id);
