#pragma once

#include "core/records/person_record.h"
#include "ui/widgets/views/record_follower.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>

class ArchivedChip;
class DragAndDropImage;
class DragAndDropImageController;
class QLabel;
class QLineEdit;
class QToolButton;

// The contact form of a person: one field per stored text, the manager (chosen through the record
// search, kept as a "Manager" link), the birthday (picked, never typed) and the photo. Every edit
// goes to the person through its setter; the photo goes to the person's entry file through the
// store, which keeps it only for a person it already indexes. A text changed in another view of the
// person shows at once. The manager's title and the stored photo are read once, after the first
// frame. Logs through the logger "PersonForm". UI thread only.
class PersonForm final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PersonForm)

public:
    static constexpr int kPhotoSide = 100;

    explicit PersonForm(std::shared_ptr<Person> person, QWidget* parent = nullptr);

    const std::shared_ptr<Person>& person() const { return _person; }
    // The id under which the form's state belongs to the person.
    QString identity() const;
    bool loaded() const { return _loaded; }

    QLineEdit* firstName() const { return _firstName; }
    QLineEdit* middleName() const { return _middleName; }
    QLineEdit* lastName() const { return _lastName; }
    QLineEdit* manager() const { return _manager; }
    QLineEdit* website() const { return _website; }
    QLineEdit* birthday() const { return _birthday; }
    QToolButton* managerSearchButton() const { return _managerSearch; }
    QToolButton* managerClearButton() const { return _managerClear; }
    ArchivedChip* managerArchivedChip() const { return _managerArchived; }
    QToolButton* websiteOpenButton() const { return _websiteOpen; }
    QToolButton* birthdayButton() const { return _birthdayPick; }
    DragAndDropImageController* photoController() const { return _photoController; }
    DragAndDropImage* photo() const { return _photo; }
    // Says that the person is not saved while a name is missing; hidden otherwise.
    QLabel* saveHint() const { return _saveHint; }

    static inline const QDate kFirstBirthday { 1900, 1, 1 };
    static inline const QDate kLastBirthday { 2100, 1, 1 };

    // Picks a manager through the record search; the chosen person is linked at once.
    QCoro::Task<void> searchManager();
    void clearManager();
    void openWebsite();
    void pickBirthday();

signals:
    // A name was edited; the person's title follows the names.
    void namesChanged();
    // The manager's title and the stored photo have been read.
    void loadFinished();

private:
    void _showBirthday();
    struct BoundField
    {
        QLineEdit* field;
        const QString& (Person::*getter)() const;
    };

    void _addField(QLineEdit* field, const QString& (Person::*getter)() const,
                   void (Person::*setter)(const QString&));
    void _showPerson();
    void _showSaveHint();
    QCoro::Task<void> _load();
    QCoro::Task<void> _loadManager();
    QCoro::Task<void> _loadPhoto();
    void _storePhoto();

    std::shared_ptr<Person> _person;
    QLineEdit* _firstName;
    QLineEdit* _middleName;
    QLineEdit* _lastName;
    QLineEdit* _workTitle;
    QLineEdit* _manager;
    QLineEdit* _company;
    QLineEdit* _email;
    QLineEdit* _workPhone;
    QLineEdit* _mobilePhone;
    QLineEdit* _website;
    QLineEdit* _birthday;
    QToolButton* _managerSearch;
    QToolButton* _managerClear;
    ArchivedChip* _managerArchived;
    QToolButton* _websiteOpen;
    QToolButton* _birthdayPick;
    DragAndDropImageController* _photoController;
    DragAndDropImage* _photo;
    QLabel* _saveHint;
    bool _loaded = false;
    // Counts the user's manager choices and photo changes, so a late read does not undo them.
    quint64 _managerEdits = 0;
    quint64 _photoChanges = 0;
    QList<BoundField> _fields;
    QString _shownManagerId;
    Subscription _managerSubscription;
    RecordFollower _follower;
};
