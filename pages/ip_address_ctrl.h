// The IPv4 address control: four fields of 0 to 255 or blank, separated by dots, in one
// sunken box. Digits only; the third digit of a field, a dot or a space moves on to the next
// field, the arrow keys and Backspace cross field borders at the edges, and Tab and Shift+Tab
// leave the whole control. A value above 255 becomes 255 when its field is left or full.
// Pasted or dropped text that is a whole dotted address fills the four fields, and so does
// one with a network prefix ("192.168.1.10/24"), the prefix told to the page; any other text
// is refused whole, with the desktop's bell.
//
// As a number the contents is f0 x 2^24 + f1 x 2^16 + f2 x 2^8 + f3, a blank field counting
// as 0; the control is blank only when all four fields are.
#pragma once

#include <QFrame>
#include <array>
#include <cstdint>

#include "input/static_rules.h"

class QLineEdit;

class CIPAddressCtrl : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kFieldCount = 4;

    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    bool IsBlank() const;
    uint32_t GetAddress() const;
    bool IsFieldBlank(int index) const;
    int GetFieldValue(int index) const;  // 0 for a blank field
    Ipv4Input Input() const { return {IsBlank(), GetAddress()}; }

    // Sets all four fields from `value`; a field that was blank shows its number too.
    // Sends no fieldChanged.
    void SetAddress(uint32_t value);
    // All four fields blank again. The pages never need it (a blank control is how they
    // start); it stays as the control's own way back to blank, which the tests use to set
    // a page up.
    void ClearAddress();

    // Moves the focus to field `index` with its text selected.
    void SetFieldFocus(int index);

    QLineEdit* Field(int index) const { return m_fields[static_cast<size_t>(index)]; }

    // Names the control and each of its fields for assistive tools.
    void SetAccessibleNames(const QString& name);

    // What a paste into the focused field does with `text` (ParsePastedAddress): an address
    // fills the four fields (each filled field notifies, and the cursor ends in the last
    // one), then a prefix that came with it is told by prefixPasted; any other text changes
    // nothing and beeps.
    void PasteText(const QString& text);

  signals:
    // The user left field `field` (for another field or another control) while it held a
    // number, or filled it; `value` is what it holds now.
    void fieldChanged(int field, int value);
    // The focus came into the control from outside it.
    void focusEntered();
    // A pasted address came with this network prefix (0 to 32), after it filled the fields.
    void prefixPasted(int prefix);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab and Shift+Tab from any field leave the control for the next or previous tab stop.
    bool focusNextPrevChild(bool next) override;

  private:
    int IndexOf(const QObject* field) const;
    bool OwnsWidget(const QWidget* widget) const;
    void GoToField(int index, bool cursorAtEnd);
    void OnFieldEdited(int index);
    void OnFieldLeft(int index);
    // Caps the field at 255 and writes its number without leading zeros.
    void Normalise(int index);
    bool OnFieldKey(int index, QKeyEvent* key);
    void FillFields(const std::array<int, kFieldCount>& fields);
    // The field of this control that has, or gets back with the window, the focus.
    QLineEdit* FocusedField() const;

    std::array<QLineEdit*, kFieldCount> m_fields{};
    bool m_focusInside = false;
    bool m_bFilling = false;  // a leave while a paste refills the fields is no user's leave
};
