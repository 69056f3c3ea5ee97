/*
 * Edits the configured record sets through a form that works on a copy of one of them. Save and
 * Delete write to the configuration and then refill the list and the form, while Create New
 * changes only the copy. The copy's id decides which entry the list shows as chosen. A proposed
 * folder is remembered beside the copy: as long as the path field still shows it, edits of the
 * name move the path along, and clearing the proposal ends this.
 */
#include "ui/settings/record_set_tab.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/record_set_folder.h"
#include "ui/shell/window_title.h"
#include "ui/theme/icons.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int fieldWidth = 380;

// One picker shared by all tabs. It starts empty, and while it is empty pickDirectory() uses the
// platform's dialog.
RecordSetTab::DirectoryPicker& directoryPicker()
{
    static RecordSetTab::DirectoryPicker picker;
    return picker;
}

QString pickDirectory(QWidget* parent, const QString& startPath)
{
    if (const auto& picker = directoryPicker())
        return picker(parent, startPath);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Record Set Directory"),
                                             startPath);
}

Logger logger()
{
    return getLogger(QStringLiteral("AppConfigDialog"));
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

RecordSetTab::RecordSetTab(QWidget* parent)
    : QWidget(parent)
    , _recordSetBox(new QComboBox(this))
    , _nameField(new QLineEdit(this))
    , _pathField(new QLineEdit(this))
    , _pickButton(new QToolButton(this))
    , _saveButton(new QPushButton(QStringLiteral("Save"), this))
    , _createNewButton(new QPushButton(QStringLiteral("Create New"), this))
    , _deleteButton(new QPushButton(QStringLiteral("Delete"), this))
    , _formMessage(new QLabel(this))
{
    auto* heading = new QLabel(QStringLiteral("Select Record Set"), this);
    heading->setProperty("orlythRole", QStringLiteral("heading"));
    _recordSetBox->setAccessibleName(QStringLiteral("Select Record Set"));
    _recordSetBox->setFixedWidth(fieldWidth);
    // Seen while the box has index -1, as it does for a new record set that is not stored yet.
    _recordSetBox->setPlaceholderText(QStringLiteral("New record set"));
    _nameField->setAccessibleName(QStringLiteral("Name"));
    _nameField->setFixedWidth(fieldWidth);
    _pathField->setAccessibleName(QStringLiteral("Path"));
    _pathField->setFixedWidth(fieldWidth);
    _pickButton->setProperty("orlythRole", QStringLiteral("iconButton"));
    _pickButton->setIcon(icons::icon(QStringLiteral("folder_open")));
    _pickButton->setIconSize(QSize(24, 24));
    _pickButton->setFixedSize(40, 40);
    _pickButton->setToolTip(QStringLiteral("Choose Directory"));
    _pickButton->setAccessibleName(QStringLiteral("Choose Directory"));
    // A tool button takes focus only by Tab by default; this adds the mouse click.
    _pickButton->setFocusPolicy(Qt::StrongFocus);
    _saveButton->setDefault(true);
    _formMessage->setProperty("orlythRole", QStringLiteral("formError"));
    _formMessage->setWordWrap(true);
    _formMessage->hide();

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(4);
    form->addWidget(fieldLabel(QStringLiteral("Name"), _nameField, this), 0, 0);
    form->addWidget(_nameField, 1, 0);
    form->setRowMinimumHeight(2, 8);
    form->addWidget(fieldLabel(QStringLiteral("Path"), _pathField, this), 3, 0);
    form->addWidget(_pathField, 4, 0);
    form->addWidget(_pickButton, 4, 1);
    // The empty third column takes the spare width, so the picker button stays beside the path
    // field.
    form->setColumnStretch(2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(_saveButton);
    buttons->addWidget(_createNewButton);
    buttons->addWidget(_deleteButton);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 20, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(_recordSetBox);
    layout->addSpacing(4);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(_formMessage);
    layout->addStretch(1);

    // The activated signal comes from the user's choice and not from setCurrentIndex(). It also
    // comes when the same entry is chosen again, which drops unsaved edits and shows the stored
    // values.
    connect(_recordSetBox, &QComboBox::activated, this, &RecordSetTab::_onRecordSetChanged);
    connect(_pickButton, &QToolButton::clicked, this, &RecordSetTab::_onPickDirectory);
    connect(_saveButton, &QPushButton::clicked, this, &RecordSetTab::_onSave);
    connect(_createNewButton, &QPushButton::clicked, this, &RecordSetTab::_onCreateNew);
    connect(_nameField, &QLineEdit::textChanged, this, &RecordSetTab::_onNameChanged);
    connect(_deleteButton, &QPushButton::clicked, this, &RecordSetTab::_onDelete);

    // The order matters: the list looks for the id of _selected and the form shows its values, so
    // it has to be set first.
    _selectFirst();
    _loadRecordSets();
    _fillForm();
}

void RecordSetTab::setDirectoryPicker(DirectoryPicker picker)
{
    directoryPicker() = std::move(picker);
}

void RecordSetTab::_loadRecordSets()
{
    // Refilling the box would otherwise signal index changes that the user did not make.
    const QSignalBlocker blocker(_recordSetBox);
    _recordSetBox->clear();
    int selectedIndex = -1;
    const auto& recordSets = AppConfig::recordSets();
    for (int i = 0; i < recordSets.size(); ++i) {
        _recordSetBox->addItem(recordSets[i].name, recordSets[i].id);
        if (recordSets[i].id == _selected.id)
            selectedIndex = i;
    }
    _recordSetBox->setCurrentIndex(selectedIndex);
}

// Setting a different name runs _onNameChanged(), which leaves the path alone when _proposedPath
// is empty; callers showing a stored record set therefore clear it first. The count for Delete
// covers stored record sets only: with one stored and one new it is 1, and the button stays grey.
void RecordSetTab::_fillForm()
{
    _nameField->setText(_selected.name);
    _pathField->setText(_selected.path);
    // Greyed while there is nothing that may be deleted: the last record set stays.
    _deleteButton->setEnabled(AppConfig::recordSets().size() >= 2);
}

void RecordSetTab::_onRecordSetChanged(int index)
{
    const auto& recordSets = AppConfig::recordSets();
    if (index < 0 || index >= recordSets.size())
        return;
    _selected = recordSets[index];
    _proposedPath.clear();
    _formMessage->hide();
    _fillForm();
}

// The picked folder only goes into the field until Save stores it. Once it differs from the
// proposal, the path no longer follows the name.
void RecordSetTab::_onPickDirectory()
{
    const QString picked = pickDirectory(this, _pathField->text());
    if (!picked.isEmpty())
        _pathField->setText(picked);
}

void RecordSetTab::_onSave()
{
    const QString path = _pathField->text();
    // A relative path would silently point into the program's working directory.
    if (!QDir::isAbsolutePath(path)) {
        // Returns before _selected changes, so the typed values stay in the form to be corrected.
        // A path such as "records/work" ends here.
        _showMessage(QStringLiteral("The path must be an absolute directory path."));
        return;
    }
    const RecordSet recordSet { _selected.id, _nameField->text(), path };
    _selected = recordSet;
    _proposedPath.clear();
    try {
        AppConfig::setRecordSet(recordSet);
        _formMessage->hide();
        // The open set renamed: the main window's title follows.
        QWidget* dialog = window();
        // Without a parent the dialog has no main window behind it, so there is no title to
        // change.
        if (recordSet.id == AppConfig::currentRecordSetId() && dialog->parentWidget())
            dialog->parentWidget()->window()->setWindowTitle(windowTitleFor(recordSet.name));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot save record set %1: %2")
                           .arg(recordSet.name, QString::fromUtf8(error.what())));
    }
    // Also done after a failed write: the list then shows what the configuration holds, while the
    // form keeps the typed values through _selected.
    _loadRecordSets();
    _fillForm();
}

// Nothing is written yet. The new id is not in the configuration, so _loadRecordSets() finds no
// match and the box shows its placeholder. The name is selected at the end so that typing replaces
// "New".
void RecordSetTab::_onCreateNew()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = QStringLiteral("New");
    _proposedPath = _proposedFolder(name);
    _selected = RecordSet { id, name, _proposedPath };
    _formMessage->hide();
    _loadRecordSets();
    _fillForm();
    _nameField->setFocus();
    _nameField->selectAll();
}

// If the field shows the folder proposed for "New" and the name becomes "Work", the folder for
// "Work" replaces it. A path the user has edited differs from the proposal and is kept. The new
// proposal is stored as well as shown, or the next keystroke would find a difference and stop
// following.
void RecordSetTab::_onNameChanged(const QString& name)
{
    if (_proposedPath.isEmpty() || _pathField->text() != _proposedPath)
        return;
    _proposedPath = _proposedFolder(name);
    _pathField->setText(_proposedPath);
}

// Passes on the folders of all stored record sets as already used, next to the name and the base
// folder under the configuration path.
QString RecordSetTab::_proposedFolder(const QString& name) const
{
    QStringList used;
    for (const RecordSet& recordSet : AppConfig::recordSets())
        used << recordSet.path;
    return recordSetFolderFor(name, AppConfig::configPath() + QStringLiteral("/records"), used);
}

void RecordSetTab::_onDelete()
{
    // Applies the limit behind the greyed button once more, so the last stored record set is kept
    // even if this is called another way.
    if (AppConfig::recordSets().size() < 2)
        return;
    if (!_selected.id.isEmpty()) {
        try {
            AppConfig::deleteRecordSet(_selected.id);
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("Cannot delete record set %1: %2")
                               .arg(_selected.name, QString::fromUtf8(error.what())));
        }
        _selectFirst();
        _formMessage->hide();
    }
    _loadRecordSets();
    _fillForm();
}

// With no stored record sets the copy becomes an empty one, which leaves the form blank.
void RecordSetTab::_selectFirst()
{
    const auto& recordSets = AppConfig::recordSets();
    _selected = recordSets.isEmpty() ? RecordSet {} : recordSets.first();
    _proposedPath.clear();
}

void RecordSetTab::_showMessage(const QString& text)
{
    _formMessage->setText(text);
    _formMessage->show();
}
