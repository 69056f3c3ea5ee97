/*
 * Runs one asynchronous load from the constructor and switches a stack of three pages to show its
 * state. The progress page comes first; _load then ends in _showMessage or _showRecord, and emits
 * loaded() last. message() and card() therefore have their final values when a receiver of that
 * signal runs.
 */
#include "ui/widgets/views/record_load_view.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"
#include "ui/widgets/progress_circle.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

RecordLoadView::RecordLoadView(QString recordId, QWidget* parent)
    : QStackedWidget(parent)
    , _recordId(std::move(recordId))
    , _message(new QLabel(this))
    , _scrollArea(new QScrollArea(this))
{
    setObjectName(QStringLiteral("recordLoadView"));

    auto* progressPage = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(new ProgressCircle(progressPage), 0, Qt::AlignCenter);
    addWidget(progressPage);

    _message->setObjectName(QStringLiteral("recordLoadMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    // Error text may contain characters that look like markup, and plain text format shows them
    // literally.
    _message->setTextFormat(Qt::PlainText);
    addWidget(_message);

    _scrollArea->setObjectName(QStringLiteral("recordLoadScrollArea"));
    _scrollArea->setFrameShape(QFrame::NoFrame);
    _scrollArea->setWidgetResizable(true);
    _scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addWidget(_scrollArea);

    setCurrentWidget(progressPage);
    _load();
}

QString RecordLoadView::message() const
{
    // The label is filled only on the way to showing it, so the current page decides whether there
    // is a message.
    return currentWidget() == _message ? _message->text() : QString();
}

QCoro::Task<void> RecordLoadView::_load()
{
    QPointer<RecordLoadView> self(this);
    KSRecordPtr record;
    QString failure;
    try {
        record = co_await AppState::instance().store()->getRecord(_recordId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The widget may have been deleted during the await. Members may be touched only after this
    // check.
    if (!self)
        co_return;
    _loading = false;
    if (!failure.isEmpty()) {
        getLogger(QStringLiteral("RecordViewDialog")).warning(QStringLiteral("Error: ") + failure);
        _showMessage(QStringLiteral("Error: ") + failure);
    } else if (!record)
        _showMessage(QStringLiteral("Record not found"));
    else
        _showRecord(std::move(record));
    emit loaded();
}

void RecordLoadView::_showMessage(const QString& text)
{
    _message->setText(text);
    setCurrentWidget(_message);
}

void RecordLoadView::_showRecord(KSRecordPtr record)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    RecordView* card = createRecordView(record, true, content);
    // The content widget has no parent yet, so this branch must delete it. On success setWidget()
    // hands it to the scroll area.
    if (!card) {
        delete content;
        _showMessage(QStringLiteral("Unknown record type"));
        return;
    }
    column->addWidget(card);
    // Takes the spare height, so a short card stays at the top.
    column->addStretch(1);
    _scrollArea->setWidget(content);
    _record = std::move(record);
    _card = card;
    setCurrentWidget(_scrollArea);
}
