// Wizard pages run modally offscreen: every message they show is recorded instead of shown,
// and a driver acts on a page once it is the active modal window.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "base/settings.h"
#include "base/string_table.h"
#include "pages/show_message.h"
#include "pages/system_box.h"

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Types `keys` one by one into whichever widget has the focus at each key, as a user does.
inline void Type(const char* keys) {
    for (const char* k = keys; *k; ++k)
        QTest::keyClick(QApplication::focusWidget(), *k);
}

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetSharedSettings();
        SetMessageSink([this](const ShownMessage& m) {
            messages.push_back(m);
            if (onMessage)
                onMessage(m);
        });
        SetSystemMessageSink([this](const SystemBox& m) {
            boxes.push_back(m);
            if (onBox)
                onBox(m);
        });
    }
    void TearDown() override {
        SetMessageSink({});
        SetSystemMessageSink({});
        ResetSharedSettings();
    }

    // The texts of the messages shown so far, each with the page's button label checked.
    std::vector<QString> MessageTexts() const {
        std::vector<QString> texts;
        for (const ShownMessage& m : messages) {
            EXPECT_EQ(m.button, LoadResString(110));
            texts.push_back(m.text);
        }
        return texts;
    }
    static std::vector<QString> Texts(std::initializer_list<int> ids) {
        std::vector<QString> texts;
        for (int id : ids)
            texts.push_back(LoadResString(id));
        return texts;
    }

    std::vector<ShownMessage> messages;
    std::vector<SystemBox> boxes;
    std::function<void(const ShownMessage&)> onMessage;
    std::function<void(const SystemBox&)> onBox;
};

// Runs page.DoModal() and, once the page is the active modal window, `act` on it. A page
// that is still open some seconds after `act` is closed as a failure, so that a broken close
// path cannot hang the suite. Returns what DoModal returned.
template <class Page>
int RunPage(Page& page, const std::function<void(Page&)>& act) {
    bool acted = false;
    QElapsedTimer clock;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &page || QApplication::activeWindow() != &page)
            return;
        if (!acted) {
            acted = true;
            clock.start();
            act(page);
        } else if (clock.elapsed() > 10000) {
            ADD_FAILURE() << "the page did not close";
            page.QDialog::done(-2);
        }
    });
    timer.start(10);
    const int result = page.DoModal();
    EXPECT_TRUE(acted) << "the page never became the active modal window";
    return result;
}

// Closes a page the way the user can without completing it.
struct CloseWay {
    const char* name;
    std::function<void(QDialog&)> close;
};

inline const std::vector<CloseWay>& CloseWays() {
    static const std::vector<CloseWay> ways = {
        {"Escape",
         [](QDialog& page) {
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page,
                             Qt::Key_Escape);
         }},
        {"CloseBox", [](QDialog& page) { page.close(); }},
    };
    return ways;
}

// The colour most pixels of `rect` have.
inline QColor DominantColor(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb best = 0;
    int most = -1;
    for (auto [rgb, n] : counts) {
        if (n > most) {
            best = rgb;
            most = n;
        }
    }
    return QColor(best);
}

inline bool HasPixel(const QImage& image, const QRect& rect, const QColor& color) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF))
                return true;
    return false;
}
