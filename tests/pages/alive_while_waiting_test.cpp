// The pages while the command channel waits in real time for a fake IAD on loopback: events
// that are already queued when the wait begins meet the wait's keep-alive, which paints,
// swallows input, holds timers, and lets the page refuse a second action and hold a close
// request. Every byte the IAD received is checked.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <optional>

#include "channel/command_channel.h"
#include "controls/read_only_rich_edit.h"
#include "controls/skin_button.h"
#include "named_rows.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "pages/windows_kept_alive.h"
#include "tests/pages/page_channel_fixture.h"
#include "tests/pages/page_fixture.h"

namespace {

std::vector<QString> MessageTextsOf(const std::vector<ShownMessage>& shown) {
    std::vector<QString> texts;
    for (const ShownMessage& m : shown)
        texts.push_back(m.text);
    return texts;
}

// One event that reached a watched object, and whether the page's action was running then.
struct Delivered {
    QEvent::Type type;
    bool duringAction;
};

// Records what reaches the objects it watches, after every application-wide filter.
class DeliveryLog : public QObject {
  public:
    explicit DeliveryLog(const CWizardPage* page) : m_page(page) {}
    void Watch(QObject* object) { object->installEventFilter(this); }

    bool InputDuringAction() const {
        for (const Delivered& d : delivered)
            if (d.duringAction && IsUserInputEvent(d.type))
                return true;
        return false;
    }
    int Count(QEvent::Type type, bool duringAction) const {
        int n = 0;
        for (const Delivered& d : delivered)
            n += d.type == type && d.duringAction == duringAction;
        return n;
    }

    std::vector<Delivered> delivered;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        delivered.push_back({event->type(), m_page->IsRunningAction()});
        return false;
    }

  private:
    const CWizardPage* m_page;
};

// The window manager's close request, as the platform hands it to the page's window.
void PostWindowClose(QWidget* page) {
    QCoreApplication::postEvent(page->windowHandle(), new QCloseEvent);
}

void PostClick(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
}

void PostKey(QWidget* widget, Qt::Key key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(widget, new QKeyEvent(type, key, Qt::NoModifier));
}

class AliveWhileWaiting : public PageChannelTest {
  protected:
    void SetUp() override {
        PageChannelTest::SetUp();
        // Real time: the waits last as long as the device makes them, the keep-alive's pace.
        ResetChannelSeams();
        ChannelSeam().startMonitor = [] {};
    }
};

// The refusal comes after 300 ms of real silence.
const std::string kSlowRefusal = "sleep 300ms\nsend \"too many!\"\n";
const std::string kSlowLogin = "sleep 300ms\n" + kLoginDialogue + kConfigModeDialogue;

TEST_F(AliveWhileWaiting, TheAgreementPagePaintsAndTakesNoInputWhileItsAttemptWaits) {
    Play(kSlowRefusal);
    CAgreementDlg dlg;
    DeliveryLog log(&dlg);
    std::optional<bool> timerFiredDuringAction;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { timerFiredDuringAction = dlg.IsRunningAction(); });
    RunPage<CAgreementDlg>(dlg, [&](CAgreementDlg& p) {
        for (QObject* o :
             std::initializer_list<QObject*>{&p, p.windowHandle(), p.m_btnAccept, p.m_btnDecline,
                                             p.m_viewAgreement->viewport()})
            log.Watch(o);
        // Queued now; the first of them can only be delivered once the attempt waits.
        timer.start(0);
        QTimer::singleShot(0, &p, [&p] { p.update(); });
        PostKey(&p, Qt::Key_Escape);
        PostKey(p.m_btnAccept, Qt::Key_Return);
        PostClick(p.m_btnDecline);
        QCoreApplication::postEvent(
            p.m_viewAgreement->viewport(),
            new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false));
        QTest::mouseClick(p.m_btnAccept, Qt::LeftButton);
        // Back for another try, and nothing typed or clicked meanwhile has acted.
        EXPECT_TRUE(p.isVisible());
        EXPECT_EQ(p.m_viewAgreement->verticalScrollBar()->value(), 0);
        p.reject();
    });
    QCoreApplication::processEvents();  // an overdue timer fires once the wait is over
    EXPECT_FALSE(log.InputDuringAction());
    EXPECT_GT(log.Count(QEvent::Paint, true), 0) << "nothing painted during the wait";
    EXPECT_EQ(timerFiredDuringAction, std::optional<bool>(false));
    EXPECT_EQ(MessageTextsOf(messages), std::vector<QString>{LoadResString(134)});
    EXPECT_EQ(Received(), std::vector<std::string>{""});
}

// A close request (the window manager's close box) while the attempt waits is acted on once
// the attempt is over, as it would have been then; a page the attempt closed stays closed.
struct HeldClose {
    const char* name;
    std::string scenario;
    int result;       // m_nResult
    int modalResult;  // what DoModal returned
    std::vector<std::string> received;
};

using named_rows::PrintTo;

class AgreementHeldClose : public AliveWhileWaiting,
                           public ::testing::WithParamInterface<HeldClose> {};

TEST_P(AgreementHeldClose, IsActedOnOnceTheAttemptIsOver) {
    const HeldClose& c = GetParam();
    Play(c.scenario);
    CAgreementDlg dlg;
    bool visibleAtMessage = false;
    SetMessageSink([&](const ShownMessage& m) {
        messages.push_back(m);
        visibleAtMessage = dlg.isVisible();
    });
    const int modal = RunPage<CAgreementDlg>(dlg, [](CAgreementDlg& p) {
        PostWindowClose(&p);
        // A second press queued behind it starts no second attempt.
        QTimer::singleShot(0, &p, [&p] { p.m_btnAccept->click(); });
        QTimer::singleShot(0, &p, [&p] { p.accept(); });
        QTest::mouseClick(p.m_btnAccept, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.m_nResult, c.result);
    EXPECT_EQ(modal, c.modalResult);
    EXPECT_FALSE(dlg.isVisible());
    if (!messages.empty()) {
        EXPECT_TRUE(visibleAtMessage) << "the close came before the attempt's message";
    }
    EXPECT_EQ(Received(), c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AgreementHeldClose,
    ::testing::Values(
        HeldClose{"RefusedAttemptThenTheClose", kSlowRefusal, -1, QDialog::Rejected, {""}},
        HeldClose{"OpenedChannelClosedThePageItself",
                  kSlowLogin,
                  0,
                  QDialog::Accepted,
                  {std::string(kLoginBytes) + kConfigModeBytes}}),
    RowName);

const char kDhcpTaken[] = R"(
    expect "\r\n"
    send "\r\nIAD(config)#"
    expect "ipaddress dhcp\r\n"
    sleep 300ms
    send "ipaddress dhcp\r\n[Y|N]:"
    expect "y\r\n"
    send "y\r\nNetwork status changed,please wait...system will be resarted"
)";

// The apply button's sequence runs once, whatever is queued while it waits, and a close
// request does not cut it short.
TEST_F(AliveWhileWaiting, TheApplySequenceRunsOnceWhateverIsQueuedWhileItWaits) {
    Play(kLoginDialogue + kConfigModeDialogue + kDhcpTaken);
    ASSERT_EQ(OpenCommandChannel({g_loginUser, g_loginPassword}).result, ChannelOpenResult::Opened);
    g_connMode = "dhcp";
    CApplyDlg dlg;
    DeliveryLog log(&dlg);
    const int modal = RunPage<CApplyDlg>(dlg, [&](CApplyDlg& p) {
        log.Watch(&p);
        log.Watch(p.m_btnOk);
        PostWindowClose(&p);
        QTimer::singleShot(0, &p, [&p] { p.update(); });
        PostKey(p.m_btnOk, Qt::Key_Return);
        PostClick(p.m_btnOk);
        QTimer::singleShot(0, &p, [&p] { p.m_btnOk->click(); });
        QTimer::singleShot(0, &p, [&p] { p.reject(); });
        QTest::mouseClick(p.m_btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_EQ(modal, IDOK);
    EXPECT_FALSE(log.InputDuringAction());
    EXPECT_GT(log.Count(QEvent::Paint, true), 0);
    EXPECT_EQ(MessageTextsOf(messages), std::vector<QString>{LoadResString(140)});
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes +
                                                   "\r\n\r\nipaddress dhcp\r\ny\r\n"});
}

}  // namespace
