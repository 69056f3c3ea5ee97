#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QFrame>
#include <QPointer>

class RecordLoadView;

// A modal dialog that loads a record by id and shows it in its kind's card, opened expanded;
// "Close" closes it. Edits in the card save the record like anywhere else. Deleted when closed.
class RecordViewDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    RecordViewDialog(QString recordId, QWidget* parent);

    // Opens the dialog over the calling screen and returns at once.
    static RecordViewDialog* show(QWidget* parent, const QString& recordId);

    RecordLoadView* content() const { return _content; }

private:
    RecordLoadView* _content;
};

// The same content as a page of its own laid over the whole main window; its "Close" button (or
// Escape) leaves the page. Deleted when it closes.
class RecordViewPage final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordViewPage)

public:
    RecordViewPage(QString recordId, QWidget* window);

    // Lays the page over the window of the calling screen and returns at once.
    static RecordViewPage* show(QWidget* caller, const QString& recordId);

    RecordLoadView* content() const { return _content; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RecordLoadView* _content;
    QPointer<QWidget> _focusBefore;
};
