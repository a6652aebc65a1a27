// Runs one wizard page on a real X display with its real message boxes, the channel pointed at
// a fake IAD on loopback, and reports on standard output what a user would see:
//   active <class> <x> <y>   the active window changed, or "none"; x y is a point of its face,
//                            on the screen, that none of its controls covers
//   window=<class> <id> <x> <y> <width> <height>
//                            with each active change: the active window's X id and where
//                            its inside is on the screen
//   user=<text>              the PPPoE page's user name field changed
//   result=<n>               the page closed with this m_nResult
//   ok <x> <y> down=<0|1>     the static address page's OK button (its centre) changed
// Usage: x_page_probe agreement|pppoe|static <port> [<address>,...]
// The channel tries the addresses in order (127.0.0.1 alone when none are given).
// With X_PAGE_PROBE_DARK set, the application gets a dark palette, as under a dark desktop
// theme.
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>

#include "channel/channel_seams.h"
#include "controls/skin_button.h"
#include "dark_palette.h"
#include "pages/agreement_dlg.h"
#include "pages/pppoe_dlg.h"
#include "pages/static_ip_dlg.h"
#include "probe_report.h"

namespace {

void Say(const std::string& report) {
    ProbeReportLine(report);
}

// Reports each change of the active window and of the watched field.
class Reporter : public QObject {
  public:
    explicit Reporter(QLineEdit* field) : m_field(field) {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }

  private:
    void Poll() {
        QWidget* active = QApplication::activeWindow();
        std::string now = "none";
        if (active) {
            const QPoint face = active->mapToGlobal(QPoint(1, 1));
            now = std::string(active->metaObject()->className()) + " " + std::to_string(face.x()) +
                  " " + std::to_string(face.y());
        }
        if (now != m_active) {
            Say("active=" + (m_active = now));
            if (active) {
                const QPoint at = active->mapToGlobal(QPoint(0, 0));
                Say("window=" + std::string(active->metaObject()->className()) + " " +
                    std::to_string(active->winId()) + " " + std::to_string(at.x()) + " " +
                    std::to_string(at.y()) + " " + std::to_string(active->width()) + " " +
                    std::to_string(active->height()));
            }
        }
        if (m_field) {
            const std::string text = m_field->text().toStdString();
            if (text != m_text)
                Say("user=" + (m_text = text));
        }
    }

    QTimer m_timer;
    QPointer<QLineEdit> m_field;
    std::string m_active;
    std::string m_text;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: x_page_probe agreement|pppoe|static <port> [<address>,...]\n";
        return 2;
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("X_PAGE_PROBE_DARK"))
        QApplication::setPalette(DarkPalette());
    const std::string page = argv[1];
    ChannelSeam().addresses = {"127.0.0.1"};
    if (argc == 4) {
        ChannelSeam().addresses.clear();
        for (const QString& address : QString(argv[3]).split(','))
            ChannelSeam().addresses.push_back(address.toStdString());
    }
    ChannelSeam().port = static_cast<unsigned short>(std::stoi(argv[2]));

    if (page == "agreement") {
        CAgreementDlg dlg;
        Reporter reporter(nullptr);
        dlg.DoModal();
        Say("result=" + std::to_string(dlg.m_nResult));
    } else if (page == "pppoe") {
        CPppoeDlg dlg;
        Reporter reporter(dlg.m_editUser);
        dlg.DoModal();
        Say("result=" + std::to_string(dlg.m_nResult));
    } else if (page == "static") {
        CStaticIpDlg dlg;
        Reporter reporter(nullptr);
        std::string last;
        QTimer okWatch;
        QObject::connect(&okWatch, &QTimer::timeout, [&] {
            const QPoint centre = dlg.m_btnOk->mapToGlobal(dlg.m_btnOk->rect().center());
            const std::string now = "ok=" + std::to_string(centre.x()) + " " +
                                    std::to_string(centre.y()) +
                                    " down=" + std::to_string(dlg.m_btnOk->isDown());
            if (dlg.isVisible() && now != last)
                Say(last = now);
        });
        okWatch.start(10);
        dlg.DoModal();
        Say("result=" + std::to_string(dlg.m_nResult));
    } else {
        return 2;
    }
    return 0;
}
