/*
 * Supplies the project side of a page listing open or completed records. Adding runs as a detached
 * coroutine: store write, then card, then signal. A write that throws is logged and leaves the
 * list unchanged.
 */
#include "ui/frames/project_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/lists/record_lists.h"
#include "core/records/project_record.h"
#include "core/store/store.h"
#include "ui/frames/record_list.h"

#include <QPointer>

ProjectFrame::ProjectFrame(QWidget* parent)
    : CompletedListFrame(tr("Projects"), QStringLiteral("ProjectFrame"), parent)
{
    setObjectName(QStringLiteral("projectFrame"));
    startReading();
}

QCoro::Task<QList<IndexRecordPtr>> ProjectFrame::listRows(std::shared_ptr<Store> store, bool completed)
{
    co_return co_await lists::projectRows(std::move(store), completed);
}

void ProjectFrame::addRecord()
{
    // Frame and logger name are parameters, not captures: parameters live in the coroutine, while
    // captures would die with the temporary lambda once it suspends.
    [](QPointer<ProjectFrame> frame, QString loggerName) -> QCoro::Task<void> {
        try {
            co_await frame->_addProject();
        } catch (const std::exception& error) {
            // A project that could not be written gets no card.
            getLogger(loggerName)
                .error(QStringLiteral("Adding a project failed: ") + QString::fromUtf8(error.what()));
        }
    }(this, loggerName());
}

QCoro::Task<void> ProjectFrame::_addProject()
{
    QPointer<ProjectFrame> self(this);
    auto project = std::make_shared<Project>();
    co_await AppState::instance().store()->storeRecord(project);
    // The page may be destroyed during the write; the project stays stored, but no member may be
    // touched.
    if (!self)
        co_return;
    recordList()->addNew(project, recordList()->count());
    emit projectAdded();
}

QString ProjectFrame::emptyText(bool completed) const
{
    return completed ? tr("No completed projects.") : tr("No open projects.");
}

std::optional<bool> ProjectFrame::completionOf(const KSRecord& record) const
{
    const auto* project = dynamic_cast<const Project*>(&record);
    // Nullopt means the record is not a project, as distinct from false for an open one.
    return project ? std::optional(project->completed()) : std::nullopt;
}
