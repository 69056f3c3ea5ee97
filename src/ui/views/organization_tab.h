#pragma once

#include "core/records/org_record.h"
#include "core/app/listeners.h"
#include "core/store/index_record.h"

#include <QFrame>
#include <QList>
#include <qcoro/qcorotask.h>

class ArchivedChip;
class DescriptionField;
class LinkedRecordsView;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The "Organization" tab: the description, the parent organization (picked, cleared, opened as a
// page of its own), the records that link to the organization under "Child Organizations", and the
// members. The parent's title and the children are read each time the tab comes into view, after
// its first frame; they are not followed while it stays on screen. UI thread only.
class OrganizationTab final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrganizationTab)

public:
    static constexpr int kDescriptionMaxLines = 17;
    static constexpr int kChildListHeight = 100;
    static constexpr int kMembersHeight = 217;

    explicit OrganizationTab(OrganizationPtr organization, QWidget* parent = nullptr);

    DescriptionField* descriptionField() const { return _descriptionField; }
    QLineEdit* parentField() const { return _parentField; }
    QToolButton* searchParentButton() const { return _searchButton; }
    QToolButton* clearParentButton() const { return _clearButton; }
    ArchivedChip* parentArchivedChip() const { return _parentArchived; }
    LinkedRecordsView* membersList() const { return _members; }
    // The child organizations' rows, in the order of the last reading.
    QList<QPushButton*> childButtons() const;
    const QList<IndexRecordPtr>& childOrgs() const { return _childOrgs; }
    // How many readings have filled the tab.
    int readCount() const { return _readCount; }

    // The parent's title and the children, read afresh.
    QCoro::Task<void> load();
    // Picks an organization as parent: it alone then carries "Parent Org"; stores at once. A choice
    // that would make the organization its own ancestor is refused with a message.
    QCoro::Task<void> searchParent();
    // Takes "Parent Org" off the link to the current parent and stores at once.
    void clearParent();
    // Opens the parent as a page over the main window, when there is one in the index.
    QCoro::Task<void> openParent();

    // The records that link to the id: the "Child Organizations".
    static QCoro::Task<QList<IndexRecordPtr>> _fetchChildOrgs(QString id);

signals:
    // After each reading of the parent's title and the children.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildParentCard();
    void _showChildren();
    QString _parentId() const;

    OrganizationPtr _organization;
    DescriptionField* _descriptionField;
    QLineEdit* _parentField = nullptr;
    ArchivedChip* _parentArchived = nullptr;
    Subscription _storeSubscription;
    QToolButton* _searchButton = nullptr;
    QToolButton* _clearButton = nullptr;
    QVBoxLayout* _childColumn = nullptr;
    LinkedRecordsView* _members;
    QList<IndexRecordPtr> _childOrgs;
    quint64 _generation = 0;
    int _readCount = 0;
};
