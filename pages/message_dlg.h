// The wizard's own message box: template 170, a grey face, the message centred in black, one
// skinned button, a caption that follows g_errorCaption, and a width that follows the
// message's length in code page 936 bytes. Opened through ShowMessage (pages/show_message.h).
#pragma once

#include <QDialog>
#include <QString>

class CSkinButton;
class QLabel;

// "ERROR" while g_errorCaption is set, "Toramo" after it has been cleared.
QString MessageCaption();

// Outer width of the box for a message of `textBytes` bytes: 19 x len / 2 below 38 bytes,
// 8 x len + 20 from 38 on (the two rules do not meet: 37 bytes give 351, 38 give 324).
int MessageBoxOuterWidth(int textBytes);

// The button's x for an outer width: (W - 70) / 2, truncated toward zero.
int MessageBoxButtonX(int outerWidth);

// The message's length as the width rule counts it: code page 936 bytes, each ASCII
// character 1, each Chinese character or full-width mark 2, and each character the code
// page cannot encode (an emoji, say) 2 as well: it is drawn as a wide glyph all the same,
// and the text itself is shown unchanged. A lone UTF-16 surrogate, which is no character at
// all, converts to "?" and counts 1.
int MessageTextBytes(const QString& text);

class CMessageDlg : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kOuterHeight = 120;
    static constexpr int kTextControl = 1089;

    CMessageDlg(QString text, QString button, QWidget* parent = nullptr);

    QLabel* TextLabel() const { return m_textLabel; }
    CSkinButton* Button() const { return m_btnOk; }

    QString m_strText;
    QString m_strButton;

  protected:
    // Announces the box as an alert to assistive tools.
    void showEvent(QShowEvent* event) override;

  private:
    void OnInitDialog();

    CSkinButton* m_btnOk = nullptr;
    QLabel* m_textLabel = nullptr;
};
