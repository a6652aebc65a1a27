// Renders the wizard's windows offscreen to PNG files, for the README and for review:
//   tarnvex-screenshots [output directory]     (default: screenshots)
// Each image shows the window's client area under a plain caption bar with its icon and
// title; the real frame is the desktop's.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "tools/screenshots/shots.h"

namespace {

QImage WithCaption(QWidget* window) {
    const QImage client = window->grab().toImage();
    constexpr int kBar = 24;
    QImage out(client.width(), client.height() + kBar, QImage::Format_RGB32);
    out.fill(QColor(0x3A, 0x6E, 0xA5));
    QPainter p(&out);
    window->windowIcon().paint(&p, QRect(4, 4, 16, 16));
    QFont font = window->font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(26, 0, client.width() - 30, kBar), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawImage(0, kBar, client);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    int failures = 0;
    for (const Shot& shot : AllShots()) {
        std::unique_ptr<QWidget> window = shot.make();
        window->show();
        QApplication::processEvents();
        const QString path = QDir(dir).filePath(QString::fromUtf8(shot.file));
        if (WithCaption(window.get()).save(path, "PNG")) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
