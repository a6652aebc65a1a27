// The floor of bench_startup: a bare QDialog that shows the agreement page's text in the
// page's font, at the page's size, and nothing else: no start-up checks, no skinned controls,
// no dialog template. The CJK font is most of what a first page costs, and this pays it too.
#include <QApplication>
#include <QDialog>
#include <QTextEdit>

#include "base/string_table.h"
#include "res/dialog_template.h"
#include "res/dialog_units.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    constexpr int kAgreementView = 1091;
    const DialogTemplate* page = FindDialogTemplate(template_id::kAgreementPage);
    const ControlTemplate* view = page ? page->Control(kAgreementView) : nullptr;
    if (!view)
        return 1;
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8(page->caption));
    dialog.setFont(TemplateFont(*page));
    const DialogBaseUnits base = BaseUnitsOf(dialog.font());
    dialog.setFixedSize(DluToPixels(QRect(0, 0, page->cx, page->cy), base).size());
    auto* text = new QTextEdit(&dialog);
    text->setReadOnly(true);
    text->setGeometry(DluToPixels(QRect(view->x, view->y, view->cx, view->cy), base));
    text->setPlainText(LoadAgreementText());
    dialog.show();
    return app.exec();
}
