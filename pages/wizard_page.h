// What every wizard page shares: the window built from its template, icon 128, texts from the
// string table, the page's control colours, the blue button scheme, accessible names, and the
// modal run. Pages derive from it and do the rest in their own start-up.
#pragma once

#include <QDialog>
#include <functional>

#include "controls/colorref.h"
#include "res/dialog_builder.h"

class CSkinButton;
class QPushButton;

inline constexpr COLORREF kPageBlue = 0x00FF0000;
inline constexpr COLORREF kPageWhite = 0x00FFFFFF;
inline constexpr COLORREF kPageCyan = 0x00FFFF00;

class CWizardPage : public QDialog {
    Q_OBJECT

  public:
    // Runs the page modally and returns once it has closed. The wizard goes by the page's
    // m_nResult; the code returned here is the dialog's own (Accepted or Rejected).
    int DoModal();

    // The control with template id `controlId`, or null.
    QWidget* Control(int controlId) const { return FindControl(this, controlId); }
    template <class T>
    T* Control(int controlId) const {
        return FindControl<T>(this, controlId);
    }

    // True while the page's action with the command channel runs (RunChannelAction).
    bool IsRunningAction() const { return m_actionRunning; }

  protected:
    // A page without parent, built from template `templateId`, with icon 128.
    explicit CWizardPage(int templateId, const ControlFactory& factory = {});

    // Runs `action`, the page's work with the command channel and the messages that follow
    // it, with the windows kept alive while the channel waits (windows_kept_alive.h). Nothing
    // may start a second action meanwhile: a call while one runs does nothing, and a page
    // that runs one has its accept() and reject() refuse while it runs (ShouldRefuse). A close
    // request (the window manager's close box reaches reject(), as Esc does) is held until the
    // action is over and then acted on as it would have been, unless the action has closed
    // the page itself.
    void RunChannelAction(const std::function<void()>& action);

    // For accept() and reject(): true while the action runs, the request of a reject() held.
    bool ShouldRefuse(bool isCloseRequest);

    // Enter as the desktop's dialogs of the template's kind take it: a focused push button
    // presses itself; else the template's default button is pressed (nothing while it is
    // disabled); else Enter means what the IDOK button means (accept()), and on a page
    // without one it means nothing. Qt would otherwise press the first auto-default button
    // it finds, which may be a decline button.
    void keyPressEvent(QKeyEvent* event) override;

    // A box that opened while a button of the page was being pressed takes the release with
    // it (the press itself may even land only after the box has closed, when the box came
    // from the focus change the press made). Once the page is free again and that press has
    // landed, every press of the page is ended.
    bool event(QEvent* event) override;

    // Sets the text of control `controlId` from string-table entry `stringId`.
    void SetControlText(int controlId, int stringId);

    // The page's own background.
    void SetPageColor(COLORREF color);
    // The text colour of a static text, drawn straight on the page.
    void SetTextColor(int controlId, COLORREF color);
    // Edits and views keep the system's ordinary colours whatever the page sets.
    static void KeepSystemColors(QWidget* control);

    // Blue face and white caption in every state (slots 0, 2, 1, 3, 4; slot 5 stays).
    static void SetBlueScheme(CSkinButton* button);

    // Names `control` for assistive tools after the static text `labelId` that describes it,
    // and makes that text its buddy.
    void NameAfterLabel(QWidget* control, int labelId);

    // Gives the focus to the first tab stop in template order, where a dialog's start-up
    // leaves it.
    void FocusFirstTabStop();

  private:
    // The template's BS_DEFPUSHBUTTON button, or null.
    QPushButton* TemplateDefaultButton() const;

    int m_templateId;
    bool m_actionRunning = false;
    bool m_closeHeld = false;
};
