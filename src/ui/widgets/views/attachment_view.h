#pragma once

#include "core/records/ks_record.h"
#include "ui/widgets/views/attachment_folder.h"

#include <QFrame>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

// The "Attachments" tab of a record: the files in the record's attachments directory, in a table
// with their names (a click opens the file in its default application) and a delete button.
// Files dragged from the desktop onto the table, or chosen with "Add file…", are copied in, one after the other, replacing
// files of the same name; a dropped item that cannot be copied (a folder) ends the drop, and the
// user is told what was not attached. The directory is created and read when the tab is first
// shown, and read again after each drop and deletion. Logs through the logger "AttachmentsView".
class AttachmentsView final : public QFrame
{
    Q_OBJECT

public:
    explicit AttachmentsView(KSRecordPtr record, QWidget* parent = nullptr);

    KSRecordPtr record() const { return _record; }
    // The attachments directory, or empty when the record cannot have one.
    QString directory() const;
    // The entries as last listed.
    const QStringList& entries() const { return _entries; }
    bool dragging() const { return _dragging; }
    QTableWidget* table() const { return _table; }
    QPushButton* addButton() const { return _addButton; }

signals:
    // Every item of a drop has been handled (copied, or left out after a failure).
    void dropFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _list();
    void _rebuild();
    void _setDragging(bool dragging);
    void _open(const QString& name);
    void _delete(const QString& name);
    void _chooseFiles();
    QCoro::Task<void> _copyDropped(QList<QUrl> urls);

    KSRecordPtr _record;
    std::optional<AttachmentFolder> _folder;
    QStringList _entries;
    bool _dragging = false;
    bool _listed = false;
    QTableWidget* _table;
    QWidget* _dropTint;
    QLabel* _unavailable;
    QPushButton* _addButton;
};
