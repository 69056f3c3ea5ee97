/*
 * Builds the preview shown between the dry run of an import and the run that writes. The
 * constructor sums the items it is given into an ImportTally, then fills a table with one row per
 * kind and a list with one line per failure. Both are filled once and not refreshed, so the
 * numbers are those of the dry run. The answer reaches the caller as the dialog's result, accepted
 * or rejected.
 */
#include "ui/interop/import_preview_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Numbers are right-aligned so that their digits line up down a column. The table takes ownership
// of the item through setItem.
QTableWidgetItem* countItem(int count)
{
    auto* item = new QTableWidgetItem(QString::number(count));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

ImportPreviewDialog::ImportPreviewDialog(const QList<FileImportItem>& items, QWidget* parent)
    : RoundedDialog(QSize(560, 480), parent)
    , _counts(new QTableWidget(this))
    , _failures(new QListWidget(this))
    , _importButton(new QPushButton(tr("Import"), this))
    , _cancelButton(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Import Preview"));
    setAccessibleName(tr("Import Preview"));
    const ImportTally tally(items);

    auto* heading = new QLabel(tr("Import Preview"), this);
    heading->setProperty("orlythRole", QStringLiteral("heading"));

    _counts->setObjectName(QStringLiteral("importCounts"));
    _counts->setColumnCount(3);
    _counts->setHorizontalHeaderLabels({ tr("Created"), tr("Updated"), tr("Skipped") });
    // The rows must exist before setItem is called, because QTableWidget ignores an item set
    // outside its range.
    _counts->setRowCount(static_cast<int>(tally.byKind.size()));
    QStringList kinds;
    int row = 0;
    // The row number and the label list advance together over the map, so label n names the counts
    // in row n.
    for (auto counts = tally.byKind.cbegin(); counts != tally.byKind.cend(); ++counts, ++row) {
        kinds.append(ImportTally::kindPlural(counts.key()));
        _counts->setItem(row, 0, countItem(counts->created));
        _counts->setItem(row, 1, countItem(counts->updated));
        _counts->setItem(row, 2, countItem(counts->skipped));
    }
    _counts->setVerticalHeaderLabels(kinds);
    _counts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _counts->setSelectionMode(QAbstractItemView::NoSelection);
    _counts->setFocusPolicy(Qt::NoFocus);
    _counts->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The height fits the rows exactly: three kinds take 90 pixels below the header, and no kinds
    // still leave room for one row of 30.
    _counts->setFixedHeight(_counts->horizontalHeader()->sizeHint().height() + 2 * _counts->frameWidth()
                            + 30 * std::max(1, static_cast<int>(tally.byKind.size())));
    // Must stay equal to the 30 used in the fixed height above, or rows would be cut off or leave
    // a gap.
    _counts->verticalHeader()->setDefaultSectionSize(30);

    auto* failureHeading = new QLabel(
        tally.failures.isEmpty()          ? tr("Every item can be read.")
            : tally.failures.size() == 1 ? tr("1 item cannot be read and will not be imported:")
                                         : tr("%1 items cannot be read and will not be imported:")
                                               .arg(tally.failures.size()),
        this);
    failureHeading->setObjectName(QStringLiteral("failureHeading"));
    failureHeading->setWordWrap(true);
    _failures->setObjectName(QStringLiteral("importFailures"));
    _failures->setWordWrap(true);
    for (const FileImportItem& failure : tally.failures)
        _failures->addItem(ImportTally::failureText(failure));
    _failures->setVisible(!tally.failures.isEmpty());

    _importButton->setDefault(true);
    // With nothing to create or update there is nothing to import: a preview of 0 created, 0
    // updated and 5 skipped leaves the button disabled.
    _importButton->setEnabled(tally.written() > 0);
    connect(_importButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_importButton);

    contentLayout()->addWidget(heading);
    contentLayout()->addSpacing(8);
    contentLayout()->addWidget(_counts);
    contentLayout()->addSpacing(8);
    contentLayout()->addWidget(failureHeading);
    contentLayout()->addWidget(_failures, 1);
    // A hidden failure list takes no space in the layout, so a stretch fills its place and keeps
    // the buttons at the bottom.
    if (tally.failures.isEmpty())
        contentLayout()->addStretch(1);
    contentLayout()->addLayout(buttons);
}
