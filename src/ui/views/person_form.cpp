/*
 * Shows and edits a person's contact data in one form and writes each change straight to the
 * shared person. Text fields are bound by _addField: typing runs the setter inside the follower,
 * and the follower's callback refills them through _showPerson. The manager and the photo need the
 * store, so _load reads them one after the other in coroutines once the event loop runs. The
 * counters _managerEdits and _photoChanges let such a read notice that the user was quicker.
 * _shownManagerId and _loaded decide when a link change leads to another read of the manager.
 */
#include "ui/views/person_form.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/link_rules.h"
#include "core/store/store.h"
#include "ui/theme/icons.h"
#include "ui/views/form_fields.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/dd_image/drag_and_drop_image.h"
#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"
#include "ui/widgets/dialogs/date_picker_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/refill.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/reread_when_shown.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace {

using form_fields::labelled;

Logger logger()
{
    return getLogger(QStringLiteral("PersonForm"));
}

// The address the open button tries: the text as typed, with "https://" in front unless it
// already names a web scheme.
QString addressToOpen(const QString& text)
{
    if (text.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        return text;
    return QStringLiteral("https://") + text;
}

// Only web addresses with a host are handed to the desktop; anything else could run or open
// something local.
std::optional<QUrl> webUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        return std::nullopt;
    return url;
}

// The field starts without a parent; the layout it is put into later hands it to a widget that
// owns it.
QLineEdit* newField(const QString& objectName, Qt::InputMethodHints hints = Qt::ImhNone)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setFrame(false);
    form_fields::makeBorderless(field);
    field->setInputMethodHints(hints);
    return field;
}

QToolButton* newIconButton(const QString& objectName, const QString& ligature, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setProperty("orlythRole", QStringLiteral("iconButton"));
    button->setIcon(icons::icon(ligature, QColor(), 20));
    button->setToolTip(toolTip);
    // The button shows an icon and no text, so the tool tip also serves as its name for screen
    // readers.
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A field with its buttons at its end.
QWidget* withButtons(QLineEdit* field, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The stretch of 1 gives spare width to the field, while the buttons keep their own size.
    // Adding them to this layout makes the row their parent.
    layout->addWidget(field, 1);
    for (QWidget* button : buttons)
        layout->addWidget(button);
    return row;
}

// Equal stretch shares the width evenly as far as the widgets' size limits allow: at 632 pixels
// three widgets lose 2 x 16 to spacing and get 200 each. The layout has no parent yet, so the
// caller must add it to another layout, which then takes ownership.
QHBoxLayout* sideBySide(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (QWidget* widget : widgets)
        row->addWidget(widget, 1);
    return row;
}

// The arguments are taken by value because they must outlive the caller's own variables while the
// coroutine is suspended. Nothing here refers to the form, so storing can finish after the form is
// gone. Its caller drops the task, so a failure has to be caught and logged here.
QCoro::Task<void> storePhotoLogged(std::shared_ptr<Store> store, QString id, QString value)
{
    try {
        co_await store->storeAttachment(id, value);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Storing the photo of %1 failed: %2").arg(id, QString::fromUtf8(error.what())));
    }
}

// The click handler drops the returned task, so an exception would go unnoticed unless it were
// caught here. The form is held by a QPointer, which does not keep it alive.
QCoro::Task<void> searchManagerLogged(QPointer<PersonForm> form)
{
    try {
        if (form)
            co_await form->searchManager();
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Choosing the manager failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

// Members are built in the order the header declares them, not in the order of this list. The
// photo controller must therefore stay declared before the photo that receives it, and the
// follower last: its callback uses the fields, so it is built after them and destroyed before
// them.
PersonForm::PersonForm(std::shared_ptr<Person> person, QWidget* parent)
    : QFrame(parent)
    , _person(std::move(person))
    , _firstName(newField(QStringLiteral("firstNameField")))
    , _middleName(newField(QStringLiteral("middleNameField")))
    , _lastName(newField(QStringLiteral("lastNameField")))
    , _workTitle(newField(QStringLiteral("workTitleField")))
    , _manager(newField(QStringLiteral("managerField")))
    , _company(newField(QStringLiteral("companyField")))
    , _email(newField(QStringLiteral("emailField"), Qt::ImhEmailCharactersOnly))
    , _workPhone(newField(QStringLiteral("workPhoneField"), Qt::ImhDialableCharactersOnly))
    , _mobilePhone(newField(QStringLiteral("mobilePhoneField"), Qt::ImhDialableCharactersOnly))
    , _website(newField(QStringLiteral("websiteField"), Qt::ImhUrlCharactersOnly))
    , _birthday(newField(QStringLiteral("birthdayField")))
    , _managerSearch(newIconButton(QStringLiteral("managerSearchButton"), QStringLiteral("search"),
                                   tr("Choose Manager")))
    , _managerClear(
          newIconButton(QStringLiteral("managerClearButton"), QStringLiteral("clear"), tr("Clear Manager")))
    , _managerArchived(new ArchivedChip)
    , _websiteOpen(newIconButton(QStringLiteral("websiteOpenButton"), QStringLiteral("open_in_browser"),
                                 tr("Open Website")))
    , _birthdayPick(newIconButton(QStringLiteral("birthdayButton"), QStringLiteral("calendar_today"),
                                  tr("Pick Birthday")))
    , _photoController(new DragAndDropImageController(this))
    , _photo(new DragAndDropImage(_photoController, kPhotoSide))
    , _saveHint(new QLabel)
    , _follower(*_person, [this] { _showPerson(); })
{
    setObjectName(QStringLiteral("personForm"));
    setProperty("orlythRole", QStringLiteral("card"));

    // Shown only; the buttons beside them change them.
    _manager->setReadOnly(true);
    _manager->setFocusPolicy(Qt::NoFocus);
    _managerArchived->hide();
    _birthday->setReadOnly(true);
    _birthday->setFocusPolicy(Qt::NoFocus);

    _saveHint->setObjectName(QStringLiteral("personSaveHint"));
    _saveHint->setText(tr("Changes are not saved while the first or the last name is empty."));
    _saveHint->setWordWrap(true);
    _saveHint->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(sideBySide({ labelled(tr("First Name"), _firstName, this),
                                   labelled(tr("Middle Name"), _middleName, this),
                                   labelled(tr("Last Name"), _lastName, this) }));
    layout->addWidget(_saveHint);
    layout->addWidget(labelled(tr("Work Title"), _workTitle, this));
    layout->addLayout(
        sideBySide({ labelled(tr("Manager"), withButtons(_manager, { _managerArchived, _managerSearch, _managerClear }), this),
                     labelled(tr("Company"), _company, this) }));
    layout->addWidget(labelled(tr("Email Address"), _email, this));
    layout->addLayout(sideBySide(
        { labelled(tr("Work Phone"), _workPhone, this), labelled(tr("Mobile Phone"), _mobilePhone, this) }));

    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(16);
    auto* leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(12);
    leftColumn->addWidget(labelled(tr("Website"), withButtons(_website, { _websiteOpen }), this));
    leftColumn->addWidget(labelled(tr("Birthday"), withButtons(_birthday, { _birthdayPick }), this));
    leftColumn->addStretch(1);
    lastRow->addLayout(leftColumn, 1);
    lastRow->addWidget(_photo, 0, Qt::AlignTop);
    layout->addLayout(lastRow);

    // Manager, birthday and photo are left out of these bindings because they are not typed; each
    // has its own way of writing to the person or the store.
    _addField(_firstName, &Person::firstName, &Person::setFirstName);
    _addField(_middleName, &Person::middleName, &Person::setMiddleName);
    _addField(_lastName, &Person::lastName, &Person::setLastName);
    _addField(_workTitle, &Person::workTitle, &Person::setWorkTitle);
    _addField(_company, &Person::company, &Person::setCompany);
    _addField(_email, &Person::email, &Person::setEmail);
    _addField(_workPhone, &Person::workPhone, &Person::setWorkPhone);
    _addField(_mobilePhone, &Person::mobilePhone, &Person::setMobilePhone);
    _addField(_website, &Person::website, &Person::setWebsite);
    // One of the two names is enough: a person with only a last name is filled in and read. With
    // both empty there is no fill and no _load, so _loaded stays false and the two manager rereads
    // below stay idle.
    const bool named = !_person->firstName().isEmpty() || !_person->lastName().isEmpty();
    // Filling writes nothing back.
    if (named)
        _showPerson();
    // Qt calls slots in the order they were connected, so this must come after the _addField
    // calls: the setter has then stored the new name before the hint checks the person and
    // namesChanged goes out.
    for (QLineEdit* name : { _firstName, _lastName }) {
        connect(name, &QLineEdit::textChanged, this, [this] {
            _showSaveHint();
            emit namesChanged();
        });
    }
    // The count goes up before storing, so a read of the old photo still under way in _loadPhoto
    // finds a different number and drops its result.
    connect(_photoController, &DragAndDropImageController::changed, this, [this] {
        ++_photoChanges;
        _storePhoto();
    });

    connect(_managerSearch, &QToolButton::clicked, this, [this] { searchManagerLogged(this); });
    connect(_managerClear, &QToolButton::clicked, this, &PersonForm::clearManager);
    connect(_websiteOpen, &QToolButton::clicked, this, &PersonForm::openWebsite);
    connect(_birthdayPick, &QToolButton::clicked, this, &PersonForm::pickBirthday);

    // A manager archived, restored or renamed elsewhere is read again.
    new RereadWhenShown(this, [this] {
        // Before _loaded is set, the first reading belongs to _load, and a reread here would only
        // repeat it.
        if (_loaded)
            _loadManager();
    });
    // The manager follows the person's links as other views and programs change them.
    _managerSubscription = _person->addChangeListener([this] {
        // Comparing the ids keeps changes that leave the manager alone from causing a store read.
        // It also skips the form's own choices, since searchManager and clearManager set
        // _shownManagerId before they touch the link.
        if (_loaded && link_rules::currentTarget(*_person, LinkTag::Manager)->_recordId != _shownManagerId)
            _loadManager();
    });

    _showSaveHint();
    // A zero timer lets the constructor return before any reading starts. With the form as context
    // object, the call is dropped if the form is destroyed first.
    if (named)
        QTimer::singleShot(0, this, [this] { _load(); });
}

QString PersonForm::identity() const
{
    return _person->id() + QStringLiteral("_person_form");
}

// Binds both directions: the getter is kept for _showPerson, the setter is called on each text
// change. The lambda given to the follower captures the text by reference, so it has to run before
// edit returns.
void PersonForm::_addField(QLineEdit* field, const QString& (Person::*getter)() const,
                           void (Person::*setter)(const QString&))
{
    _fields.append({ field, getter });
    connect(field, &QLineEdit::textChanged, this,
            [this, setter](const QString& text) { _follower.edit([&] { ((*_person).*setter)(text); }); });
}

// Refills what the person itself holds. The manager and the photo are left alone, as showing them
// takes a store read.
void PersonForm::_showPerson()
{
    for (const BoundField& bound : std::as_const(_fields))
        refillKeepingCursor(bound.field, ((*_person).*bound.getter)());
    _showBirthday();
    _showSaveHint();
}

void PersonForm::_showSaveHint()
{
    _saveHint->setVisible(!_person->canBeSaved());
}

QCoro::Task<void> PersonForm::_load()
{
    if (_loaded)
        co_return;
    // The form can be destroyed while a read is suspended, so after each co_await this pointer is
    // checked before any member is used.
    QPointer<PersonForm> self(this);
    // Each read fails on its own: a missing manager still lets the photo load.
    co_await _loadManager();
    if (!self)
        co_return;
    co_await _loadPhoto();
    if (!self)
        co_return;
    // Set before the signal, so a slot that asks loaded() already gets true. Failed reads are
    // logged inside the two loaders, so the form also gets here after a failure.
    _loaded = true;
    emit loadFinished();
}

QCoro::Task<void> PersonForm::_loadManager()
{
    QPointer<PersonForm> self(this);
    const QString managerId = link_rules::currentTarget(*_person, LinkTag::Manager)->_recordId;
    // Noted before the read is awaited, so a change of the person meanwhile does not start a
    // second read for the same manager.
    _shownManagerId = managerId;
    if (managerId.isEmpty()) {
        _manager->clear();
        _managerArchived->hide();
        co_return;
    }
    // If the count is 3 here and the user clears the manager during the read, it becomes 4 and the
    // late title is dropped. The check below tests self first, because the count is a member of
    // the form.
    const quint64 edits = _managerEdits;
    try {
        const auto store = AppState::instance().store();
        const IndexRecordPtr manager = co_await store->getIndexRecord(managerId);
        // A manager gone from the index is said so, and can be cleared.
        if (self && edits == _managerEdits) {
            _manager->setText(manager ? manager->title() : LinkedRecordsView::missingRecordText());
            // A manager missing from the index gets no chip; only a record that was found and is
            // not active does.
            _managerArchived->setVisible(manager && !manager->active());
        }
    } catch (const std::exception& error) {
        // The field keeps what it showed before; the id comes from the local copy, as the form may
        // be gone by now.
        logger().error(QStringLiteral("Reading the manager %1 failed: %2")
                           .arg(managerId, QString::fromUtf8(error.what())));
    }
}

QCoro::Task<void> PersonForm::_loadPhoto()
{
    QPointer<PersonForm> self(this);
    // Copied so that the error message can name the person even after the form is destroyed.
    const QString id = _person->id();
    const quint64 changes = _photoChanges;
    try {
        const auto store = AppState::instance().store();
        const std::optional<QString> stored = co_await store->getAttachment(id);
        // A photo dropped meanwhile is newer than the stored one.
        if (self && stored && changes == _photoChanges)
            _photoController->setValue(*stored);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Reading the photo of %1 failed: %2").arg(id, QString::fromUtf8(error.what())));
    }
}

void PersonForm::_storePhoto()
{
    const std::optional<QByteArray>& data = _photoController->imageData();
    if (!data)
        return;
    // The limit is inclusive: an image of exactly kMaxImageBytes is still stored. A larger one is
    // only logged and the stored photo stays as it was.
    if (data->size() > DragAndDropImageController::kMaxImageBytes) {
        logger().warning(
            QStringLiteral("Photo of %1 not stored: %2 bytes").arg(_person->id()).arg(data->size()));
        return;
    }
    storePhotoLogged(_person->storeForSaving(), _person->id(), *_photoController->value());
}

QCoro::Task<void> PersonForm::searchManager()
{
    QPointer<PersonForm> self(this);
    const std::optional<SearchRecord> chosen
        = co_await SearchRecordDialog::show(this, RecordKind::Person, _person->id());
    // A dialog closed without a choice leaves the manager as it is.
    if (!self || !chosen)
        co_return;
    // The count and the shown id change before the link does. The first makes a pending
    // _loadManager drop its result, the second lets the change listener see that this manager is
    // already on display.
    ++_managerEdits;
    _shownManagerId = chosen->id;
    _manager->setText(chosen->title);
    _managerArchived->hide();
    link_rules::setSingleTarget(*_person, { chosen->id, chosen->type, {} }, LinkTag::Manager);
}

void PersonForm::clearManager()
{
    // Same order as in searchManager: pending reads are outdated first, then the display is
    // emptied, and the link goes last.
    ++_managerEdits;
    _shownManagerId.clear();
    _manager->clear();
    _managerArchived->hide();
    link_rules::clearSingleTarget(*_person, LinkTag::Manager);
}

void PersonForm::openWebsite()
{
    const QString text = _website->text();
    if (text.isEmpty()) {
        showSnackbar(this, tr("Invalid URL"));
        return;
    }
    const QString address = addressToOpen(text);
    const std::optional<QUrl> url = webUrl(address);
    if (!url || !QDesktopServices::openUrl(*url))
        showSnackbar(this, QStringLiteral("Could not launch ") + address);
}

void PersonForm::pickBirthday()
{
    const auto picked
        = DatePickerDialog::pick(this, date_time::LocalDateTime::now().date(), kFirstBirthday, kLastBirthday);
    if (!picked)
        return;
    // Stored in ISO form, which _showBirthday parses again. The field is not bound by _addField,
    // so it is refreshed here from the stored text.
    _follower.edit([&] { _person->setBirthday(date_time::formatDate(*picked, date_time::kIsoDate)); });
    _showBirthday();
}

void PersonForm::_showBirthday()
{
    // Stored as an ISO date, shown as every date is; a text that is no date shows as it is.
    const QString stored = _person->birthday();
    // "1984-05-12" parses and is shown in the display format; "spring 1984" gives an invalid date
    // and appears unchanged. An empty birthday is invalid too and leaves the field empty.
    const QDate date = QDate::fromString(stored, Qt::ISODate);
    _birthday->setText(date.isValid() ? date_time::shownDate(date) : stored);
}
