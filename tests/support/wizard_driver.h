// Plays the user of the wizard in tests: watches for each modal page as it opens and answers
// it as the choices say, with real clicks and key presses.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

struct WizardChoices {
    bool acceptAgreement = true;  // false: Esc
    std::string mode = "dhcp";    // "pppoe", "dhcp", "static"; empty: Esc on the mode page
    QString pppoeUser = "user@isp";
    QString pppoePassword = "secret";
    bool confirmPppoe = true;             // false: Esc
    uint32_t staticIp = 0xC0A8010A;       // 192.168.1.10
    uint32_t staticMask = 0xFFFFFF00;     // 255.255.255.0
    uint32_t staticGateway = 0xC0A80101;  // 192.168.1.1
    bool confirmStatic = true;            // false: Esc
    bool pressApply = true;               // false: Esc
};

class WizardDriver : public QObject {
    Q_OBJECT

  public:
    explicit WizardDriver(WizardChoices choices);

    // The pages met so far, by class name ("CAgreementDlg", ...), in order.
    const std::vector<std::string>& PagesSeen() const { return m_pagesSeen; }

  private:
    void Poll();
    void Answer(QWidget* page);

    WizardChoices m_choices;
    QTimer m_timer;
    QPointer<QWidget> m_lastPage;  // pages of one run may reuse the same address
    std::vector<std::string> m_pagesSeen;
};
