#pragma once

#include "core/records/ks_record.h"
#include "ui/widgets/views/record_follower.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QLabel;
class QListWidget;
class QStackedWidget;

// The record information panel of a card: the active flag (the archive switch, which follows
// another view's changes at once), the id, the two dates, a line when only part of the record's
// text is searchable, and the titles of the records this record links to, looked up in the index.
// UI thread only.
class RecordInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordInfo)

public:
    static constexpr int kHeight = 500;

    explicit RecordInfo(KSRecordPtr record, QWidget* parent = nullptr);
    ~RecordInfo() override;

    bool isActive() const { return _isActive; }

    // Looks the outbound links up again; the panel shows the outcome of the latest look-up.
    void refreshLinks();

signals:
    // Emitted when a look-up has been shown (the loading state has ended).
    void linksShown();
    // Emitted once it is known whether the record's text is longer than the search index holds.
    void searchableTextChecked();

private:
    QCoro::Task<void> _fetchIndexRecords(quint64 generation);
    QCoro::Task<void> _checkSearchableText();
    void _onActiveToggled(bool checked);
    void _showActive();
    void _showLinksLoading();
    void _showLinksError(const QString& message);
    void _showLinks(const QStringList& titles);

    KSRecordPtr _record;
    bool _isActive = true;
    quint64 _linksGeneration = 0;

    QCheckBox* _activeBox = nullptr;
    QLabel* _searchCutLabel = nullptr;
    QStackedWidget* _linksArea = nullptr;
    QWidget* _loadingPage = nullptr;
    QLabel* _messageLabel = nullptr;
    QListWidget* _linksList = nullptr;
    std::optional<RecordFollower> _follower;
};
