/*
 * Shows a record's attachment directory as a table and turns drops, chosen files, clicks and
 * delete buttons into operations on _folder. The directory is the source of truth: after a change
 * on disk, _list rereads the names into _entries and _rebuild makes one row per name, so a row
 * number is also an index into _entries. Dropped and chosen files meet in _copyDropped, a
 * coroutine that can outlive the view. _folder stays empty when the record cannot have a
 * directory, and the controls are then disabled.
 */
#include "ui/widgets/views/attachment_view.h"

#include "core/app/app_logger.h"
#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"
#include "ui/theme/icons.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/card_heading.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("AttachmentsView"));
}

// Gives the last part of the path for messages. A folder's "/home/u/photos/" loses its final slash
// and becomes "photos"; a URL without a path is shown whole.
QString droppedName(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    const QString name = trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? url.toDisplayString() : name;
}

} // namespace

// _dropTint is created as a child of _table, so the header must keep _table declared before it:
// members are initialised in declaration order.
AttachmentsView::AttachmentsView(KSRecordPtr record, QWidget* parent)
    : QFrame(parent)
    , _record(std::move(record))
    , _table(new QTableWidget(0, 2, this))
    , _dropTint(new QWidget(_table))
    , _unavailable(new QLabel(this))
    , _addButton(new QPushButton(tr("Add file…"), this))
{
    setProperty("orlythRole", QStringLiteral("card"));
    setAcceptDrops(true);

    QLabel* heading = createCardHeading(tr("Attachments (Drag and Drop)"), this);
    heading->setObjectName(QStringLiteral("attachmentsHeading"));

    _table->setHorizontalHeaderLabels({ tr("File Name"), tr("Actions") });
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tint is in no layout; eventFilter keeps it the size of the table.
    _table->installEventFilter(this);
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0)
            _open(_entries.value(row));
    });
    // Activation, such as pressing Enter on a row, opens the file from either column.
    connect(_table, &QTableWidget::cellActivated, this,
            [this](int row, int) { _open(_entries.value(row)); });

    _dropTint->setObjectName(QStringLiteral("dropTint"));
    // The tint lies over the table, so it must let mouse events through to the rows.
    _dropTint->setAttribute(Qt::WA_TransparentForMouseEvents);
    _dropTint->setAttribute(Qt::WA_StyledBackground);
    // An alpha of 102 out of 255 is 40 percent, so the rows stay readable under the tint.
    _dropTint->setStyleSheet(QStringLiteral("#dropTint { background-color: rgba(33, 150, 243, 102); }"));
    _dropTint->hide();

    // Dragging is not the only way in: not every user has a file manager beside the window.
    _addButton->setObjectName(QStringLiteral("addFileButton"));
    _addButton->setProperty("orlythRole", QStringLiteral("textButton"));
    connect(_addButton, &QPushButton::clicked, this, &AttachmentsView::_chooseFiles);

    _unavailable->setObjectName(QStringLiteral("attachmentsUnavailable"));
    _unavailable->setText(tr("Files cannot be attached to this record."));
    _unavailable->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto* headingRow = new QHBoxLayout;
    headingRow->addWidget(heading, 1);
    headingRow->addWidget(_addButton);
    layout->addLayout(headingRow);
    layout->addWidget(_unavailable);
    layout->addWidget(_table, 1);

    try {
        // This comes after the widgets are built, because the handler below shows and disables
        // them. On failure _folder keeps no value, which the other methods test for.
        _folder = AttachmentFolder::forRecord(*_record);
    } catch (const AttachmentError& e) {
        logger().error(QString::fromUtf8(e.what()));
        _unavailable->show();
        _table->setEnabled(false);
        _addButton->setEnabled(false);
        setAcceptDrops(false);
    }
}

QString AttachmentsView::directory() const
{
    return _folder ? _folder->path() : QString();
}

void AttachmentsView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (_listed || !_folder)
        return;
    // Set before the disk is touched, so a failure is not tried again at the next show.
    _listed = true;
    try {
        if (!_folder->exists())
            _folder->create();
    } catch (const AttachmentError& e) {
        // A failure is only logged; listing a missing directory then gives an empty table.
        logger().error(QString::fromUtf8(e.what()));
    }
    _list();
}

void AttachmentsView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    // Qt sends the later move and drop events only to a widget that accepted the enter event.
    event->acceptProposedAction();
    _setDragging(true);
}

void AttachmentsView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void AttachmentsView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    _setDragging(false);
}

void AttachmentsView::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the tint has to be cleared here as well.
    _setDragging(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !_folder)
        return;
    event->acceptProposedAction();
    // The returned task is not kept: the coroutine starts at once and carries on by itself after
    // its first suspension.
    _copyDropped(urls);
}

bool AttachmentsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _table && event->type() == QEvent::Resize)
        _dropTint->setGeometry(_table->rect());
    return QFrame::eventFilter(watched, event);
}

void AttachmentsView::_list()
{
    _entries = _folder ? _folder->entries() : QStringList();
    // A sync engine's half-written file is its own; it becomes an attachment once renamed.
    _entries.removeIf([](const QString& name) { return isSyncEngineTemporaryFileName(name); });
    _rebuild();
}

void AttachmentsView::_rebuild()
{
    // Going through zero rows discards the old items and buttons, so no button keeps a name from
    // the previous listing.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(_entries.size()));
    for (int row = 0; row < _entries.size(); ++row) {
        const QString& name = _entries[row];
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setToolTip(_folder->entryPath(name));
        // Both versions stay attachments; the copy says whose second version it is.
        if (const auto copy = recogniseConflictCopyOfFile(name)) {
            // The engine's name stands in when the copy does not name a device.
            const QString from = copy->device.isEmpty() ? copy->engine : copy->device;
            // The cell text can now differ from the file name, so actions must take the name from
            // _entries or the captured copy and not from the cell.
            nameItem->setText(tr("%1 (second version of %2, from %3)").arg(name, copy->originalName, from));
        }
        _table->setItem(row, 0, nameItem);

        auto* deleteButton = new QToolButton(_table);
        deleteButton->setObjectName(QStringLiteral("deleteAttachment"));
        deleteButton->setIcon(icons::icon(QStringLiteral("delete"), QColor(), 20));
        deleteButton->setToolTip(tr("Delete %1").arg(name));
        deleteButton->setAccessibleName(tr("Delete %1").arg(name));
        deleteButton->setAutoRaise(true);
        // The lambda captures its own copy of name, which here refers into _entries, a list that
        // the _list call inside _delete replaces.
        connect(deleteButton, &QToolButton::clicked, this, [this, name] { _delete(name); });
        _table->setCellWidget(row, 1, deleteButton);
    }
}

void AttachmentsView::_setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    _dropTint->setGeometry(_table->rect());
    _dropTint->setVisible(dragging);
    _dropTint->raise();
}

// Needs _folder to have a value; the table that leads here is disabled when it has none.
void AttachmentsView::_open(const QString& name)
{
    const QString path = _folder->entryPath(name);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        logger().error(QStringLiteral("Error opening file: ") + tr("no application could open %1").arg(path));
}

void AttachmentsView::_delete(const QString& name)
{
    try {
        _folder->remove(name);
    } catch (const AttachmentError& e) {
        logger().error(QStringLiteral("Error deleting file: ") + QString::fromUtf8(e.what()));
    }
    // The list is read again after a failure too, so an entry that had already vanished from disk
    // leaves the table.
    _list();
}

void AttachmentsView::_chooseFiles()
{
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing.
    // filesSelected comes only when the user accepts, so cancelling copies nothing.
    auto* dialog = new QFileDialog(this, tr("Add files"), QDir::homePath());
    dialog->setObjectName(QStringLiteral("addFilesDialog"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        _copyDropped(urls);
    });
    dialog->open();
}

// The URLs are taken by value because the caller's list may be gone when the coroutine resumes.
// Needs _folder to have a value on entry.
QCoro::Task<void> AttachmentsView::_copyDropped(QList<QUrl> urls)
{
    // Becomes null when the view is destroyed during a copy, which is checked before any member is
    // used again.
    QPointer<AttachmentsView> self(this);
    try {
        // The copies go on if the tab goes away meanwhile; only the view's updates are skipped.
        const AttachmentFolder folder = *_folder;
        QStringList notCopied;
        QString reason;
        // The first failure ends the loop and puts that item and the rest in notCopied. With a
        // file, a folder and another file, the first is copied, i is 1 at the failure, and both
        // later names are reported with the folder's reason.
        for (qsizetype i = 0; i < urls.size(); ++i) {
            try {
                if (!urls[i].isLocalFile())
                    throw AttachmentError(
                        QStringLiteral("%1 is not a file").arg(urls[i].toDisplayString()).toStdString());
                // Waiting here keeps the copies in sequence, so of two items with the same name
                // the later one remains.
                co_await folder.copyIn(urls[i].toLocalFile());
            } catch (const AttachmentError& e) {
                reason = QString::fromUtf8(e.what());
                for (qsizetype j = i; j < urls.size(); ++j)
                    notCopied << droppedName(urls[j]);
                break;
            }
        }
        if (!notCopied.isEmpty())
            logger().warning(QStringLiteral("Drop ended: %1; not copied: %2")
                                 .arg(reason, notCopied.join(QStringLiteral(", "))));
        if (!self)
            co_return;
        // Read the list even after a failure, so the files that were copied show.
        self->_list();
        if (!notCopied.isEmpty())
            showSnackbar(self, tr("Not attached: %1 (%2)").arg(notCopied.join(QStringLiteral(", ")), reason));
        // Sent after _list, so a receiver already finds the new names in entries().
        emit self->dropFinished();
    } catch (const std::exception& e) {
        // The callers drop the task, so an exception that left this coroutine would reach nobody;
        // it is logged here instead.
        logger().error(QStringLiteral("Error attaching files: ") + QString::fromUtf8(e.what()));
        if (self)
            emit self->dropFinished();
    }
}
