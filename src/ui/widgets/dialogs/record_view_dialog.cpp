/*
 * Shows one record, loaded by its id, either in a modal dialog or as a page covering a window.
 * Both wrap the same load view above a "Close" button and delete themselves on closing. The page
 * is a plain child widget, so it does by hand what a dialog gets from the toolkit: it follows the
 * window's size through an event filter and handles Escape itself.
 */
#include "ui/widgets/dialogs/record_view_dialog.h"

#include "ui/widgets/views/record_load_view.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QSize kDialogBox(860, 720);

QPushButton* addCloseButton(QDialogButtonBox* buttons)
{
    QPushButton* close = buttons->addButton(QObject::tr("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeButton"));
    // Without this, Enter pressed elsewhere in the dialog could trigger "Close".
    close->setAutoDefault(false);
    return close;
}

} // namespace

RecordViewDialog::RecordViewDialog(QString recordId, QWidget* parent)
    : RoundedDialog(kDialogBox, parent)
    , _content(new RecordLoadView(std::move(recordId), this))
{
    setObjectName(QStringLiteral("recordViewDialog"));
    setWindowTitle(tr("Record"));
    auto* buttons = new QDialogButtonBox(this);
    addCloseButton(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    contentLayout()->addWidget(_content, 1);
    contentLayout()->addWidget(buttons);
}

RecordViewDialog* RecordViewDialog::show(QWidget* parent, const QString& recordId)
{
    auto* dialog = new RecordViewDialog(recordId, parent);
    dialog->open();
    return dialog;
}

// The focused widget is remembered here, before show() moves the focus to the page.
RecordViewPage::RecordViewPage(QString recordId, QWidget* window)
    : QFrame(window)
    , _content(new RecordLoadView(std::move(recordId), this))
    , _focusBefore(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("recordViewPage"));
    setProperty("orlythRole", QStringLiteral("pageBody"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = addCloseButton(buttons);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->addWidget(_content, 1);
    column->addWidget(buttons);

    // No layout of the window manages the page, so it takes the full area now and eventFilter()
    // repeats this on each resize.
    setGeometry(window->rect());
    window->installEventFilter(this);
}

RecordViewPage* RecordViewPage::show(QWidget* caller, const QString& recordId)
{
    auto* page = new RecordViewPage(recordId, caller->window());
    page->raise();
    // Qualified because the static show() of this class hides the inherited one.
    page->QWidget::show();
    page->setFocus();
    return page;
}

bool RecordViewPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QFrame::eventFilter(watched, event);
}

void RecordViewPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        // The page is still alive here, since WA_DeleteOnClose defers the deletion to the event
        // loop. The pointer is null if the earlier widget has been destroyed meanwhile.
        if (_focusBefore)
            _focusBefore->setFocus();
        return;
    }
    QFrame::keyPressEvent(event);
}
