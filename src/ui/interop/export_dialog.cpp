/*
 * Asks for the format, kinds and destination of an export; it writes nothing itself, and its
 * answers are read through format(), selection() and destination(). The scope given at
 * construction limits the choice: formats and kinds that do not fit it are not offered, and the
 * day and archive options belong to a whole-set export. Choosing a format refills the kinds and
 * may move the suggested destination, and a change of destination updates the Export button.
 */
#include "ui/interop/export_dialog.h"

#include "core/interop/interop_formats.h"
#include "ui/interop/import_tally.h"
#include "ui/widgets/dialogs/modal_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

ExportDialog::ExportDialog(ExportScope scope, QWidget* parent)
    : RoundedDialog(QSize(520, 400), parent)
    , _scope(std::move(scope))
    , _formatBox(new QComboBox(this))
    , _kindBox(new QComboBox(this))
    , _dayBox(new QCheckBox(tr("Only the journal day"), this))
    , _dayEdit(new QDateEdit(QDate::currentDate(), this))
    , _archivedBox(new QCheckBox(tr("Include archived records"), this))
    , _destinationEdit(new QLineEdit(this))
    , _chooseButton(new QPushButton(tr("Choose…"), this))
    , _exportButton(new QPushButton(tr("Export"), this))
    , _cancelButton(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Export"));
    setAccessibleName(tr("Export"));
    auto* heading = new QLabel(_scope.wholeSet() ? tr("Export") : tr("Export %1").arg(_scope.description), this);
    heading->setProperty("orlythRole", QStringLiteral("heading"));
    heading->setWordWrap(true);

    // A format that can hold none of the scope's kinds is left out. The box may end up empty,
    // which _updateExportButton allows for.
    for (const interop_formats::FileFormat& format : interop_formats::all()) {
        if (!_kindsOf(format.name).isEmpty())
            _formatBox->addItem(format.label, format.name);
    }
    _formatBox->setAccessibleName(tr("Format"));
    _kindBox->setAccessibleName(tr("Kind"));
    _dayEdit->setCalendarPopup(true);
    _dayEdit->setEnabled(false);
    connect(_dayBox, &QCheckBox::toggled, _dayEdit, &QWidget::setEnabled);
    _destinationEdit->setAccessibleName(tr("Destination"));
    connect(_destinationEdit, &QLineEdit::textChanged, this, &ExportDialog::_updateExportButton);
    connect(_chooseButton, &QPushButton::clicked, this, [this] { _chooseDestination(); });

    auto* form = new QFormLayout;
    form->addRow(tr("Format"), _formatBox);
    form->addRow(tr("Kind"), _kindBox);
    if (_scope.wholeSet()) {
        auto* day = new QHBoxLayout;
        day->addWidget(_dayBox);
        day->addWidget(_dayEdit, 1);
        form->addRow(tr("Day"), day);
        form->addRow(QString(), _archivedBox);
    } else {
        // These widgets are children of the dialog but in no layout here, so without hiding they
        // would appear unplaced over the form.
        _dayBox->hide();
        _dayEdit->hide();
        _archivedBox->hide();
    }
    auto* destination = new QHBoxLayout;
    destination->addWidget(_destinationEdit, 1);
    destination->addWidget(_chooseButton);
    form->addRow(tr("Destination"), destination);

    _exportButton->setDefault(true);
    connect(_exportButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_exportButton);

    contentLayout()->addWidget(heading);
    contentLayout()->addSpacing(8);
    contentLayout()->addLayout(form);
    contentLayout()->addStretch(1);
    contentLayout()->addLayout(buttons);

    // Connected after the box has been filled, because adding the first item already changes the
    // current index. The direct call below then sets up the kinds and destination once.
    connect(_formatBox, &QComboBox::currentIndexChanged, this, &ExportDialog::_onFormatChosen);
    _onFormatChosen();
}

QString ExportDialog::format() const
{
    return _formatBox->currentData().toString();
}

// An empty kind stands for the "All of them" entry and expands to the kinds offered for the
// format. Day and archived keep their defaults when the scope is not the whole set, as their boxes
// are hidden.
ExportSelection ExportDialog::selection() const
{
    ExportSelection selection;
    const QString kind = _kindBox->currentData().toString();
    selection.kinds = kind.isEmpty() ? _kindsOf(format()) : QStringList { kind };
    selection.ids = _scope.ids;
    if (_scope.wholeSet()) {
        if (_dayBox->isChecked())
            selection.day = _dayEdit->date();
        selection.archived = _archivedBox->isChecked();
    }
    return selection;
}

QString ExportDialog::destination() const
{
    return _destinationEdit->text().trimmed();
}

// The kinds a format and the scope have in common, in the format's order: a format of A, B, C with
// a scope of C, A gives A, C. A whole-set scope takes the format's full list, and an unknown
// format gives none.
QStringList ExportDialog::_kindsOf(const QString& format) const
{
    const interop_formats::FileFormat* known = interop_formats::named(format);
    if (!known)
        return {};
    if (_scope.wholeSet())
        return known->kinds;
    QStringList kinds;
    for (const QString& kind : known->kinds) {
        if (_scope.kinds.contains(kind))
            kinds.append(kind);
    }
    return kinds;
}

void ExportDialog::_onFormatChosen()
{
    _kindBox->clear();
    const QStringList kinds = _kindsOf(format());
    // With a single kind this entry would offer the same choice twice. Its empty data is what
    // selection() recognises.
    if (kinds.size() > 1)
        _kindBox->addItem(tr("All of them"), QString());
    for (const QString& kind : kinds)
        _kindBox->addItem(ImportTally::kindPlural(kind), kind);
    // A destination the user has not changed follows the format.
    if (destination().isEmpty() || destination() == _suggestedDestination) {
        // Remembered so that the next change of format can tell this suggestion from a path the
        // user entered. A field the user has emptied gets a suggestion again.
        _suggestedDestination = _defaultDestination();
        _destinationEdit->setText(_suggestedDestination);
    }
    _updateExportButton();
}

void ExportDialog::_updateExportButton()
{
    _exportButton->setEnabled(!destination().isEmpty() && _formatBox->count() > 0);
}

// Without a known format the path is empty, which keeps the Export button disabled.
QString ExportDialog::_defaultDestination() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const interop_formats::FileFormat* known = interop_formats::named(format());
    if (!known)
        return {};
    // Markdown goes to a folder, so its name has no extension; _chooseDestination makes the same
    // distinction.
    if (known->name == interop_formats::Markdown)
        return QDir(documents).filePath(tr("Orlyth Markdown"));
    return QDir(documents).filePath(tr("Orlyth export.%1").arg(known->extension));
}

// Waits for the file dialog without blocking. Cancelling leaves the destination unchanged; a
// chosen path goes through the text field, whose signal updates the Export button.
QCoro::Task<void> ExportDialog::_chooseDestination()
{
    QPointer<ExportDialog> self(this);
    auto* chooser = new QFileDialog(this, tr("Export to"));
    const bool toFolder = format() == interop_formats::Markdown;
    if (toFolder) {
        chooser->setFileMode(QFileDialog::Directory);
        chooser->setOption(QFileDialog::ShowDirsOnly);
    } else {
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        const QString extension = interop_formats::named(format())->extension;
        chooser->setDefaultSuffix(extension);
        chooser->setNameFilter(tr("%1 (*.%2)").arg(_formatBox->currentText(), extension));
    }
    chooser->selectFile(destination());
    // The chooser is a child of this dialog and may be destroyed with it during the wait, so both
    // pointers are tested before either object is used.
    QPointer<QFileDialog> guard(chooser);
    const int result = co_await openAndWait(chooser);
    if (!self || !guard)
        co_return;
    const QStringList chosen = guard->selectedFiles();
    guard->deleteLater();
    if (result == QDialog::Accepted && !chosen.isEmpty())
        _destinationEdit->setText(chosen.constFirst());
}
