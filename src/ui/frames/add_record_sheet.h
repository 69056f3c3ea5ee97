#pragma once

#include <QFrame>
#include <QString>

class QListWidget;
class QListWidgetItem;

// The journal's add menu: a modal sheet that rises from the bottom of the window and offers one
// entry per record kind. Choosing an entry closes the sheet and then emits kindChosen with the
// kind key; Escape or a click outside closes it without a choice. Deletes itself when closed.
class AddRecordSheet final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddRecordSheet)

public:
    // The sheet spans the width of anchor's window.
    explicit AddRecordSheet(QWidget* anchor);

    // Shows the sheet, rising from the bottom edge of the window.
    void open();
    // The entry texts in order, as shown.
    QStringList entryTexts() const;
    // Chooses the entry with that text, as a click on it would.
    void choose(const QString& entryText);

signals:
    void kindChosen(const QString& kind);

private:
    void _onItemChosen(QListWidgetItem* item);

    QWidget* _window = nullptr;
    QListWidget* _entries = nullptr;
    bool _chosen = false;
};
