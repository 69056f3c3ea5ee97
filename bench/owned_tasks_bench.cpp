/*
 * Times two ways of finding which tasks in a list are linked from elsewhere with an owner's tag:
 * one index query for the whole list, and one link query per task. Both work on the same filled
 * index, built once per task count and kept for later calls. While it makes the links, the set
 * also counts the answer to expect, and each benchmark compares its last result with that count
 * once the timing is over.
 */
#include "core/records/ks_record.h"
#include "core/store/index.h"
#include "core/store/index_record.h"
#include "core/util/wait.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kProjectCount = 200;
const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

IndexRecordPtr row(const QString& id, const QString& type, qint64 createDate, bool active = true)
{
    return IndexRecord::fromRow(id, QString(), id, type, createDate, createDate, 2024, 5, 1, active);
}

// An index of `taskCount` tasks and 200 projects; each project holds ten tasks (the first tasks
// of the set), and every fourth project is archived, so its tasks stand on their own again.
class OwnedTasksSet final
{
public:
    explicit OwnedTasksSet(int taskCount)
    {
        waitForTask(index.init(_dir.filePath(QStringLiteral("owned.db"))));
        QList<IndexRecordPtr> records;
        for (int i = 0; i < taskCount; ++i) {
            taskIds.append(QStringLiteral("task-%1").arg(i));
            records.append(row(taskIds.last(), RecordKind::Task, i));
        }
        for (int p = 0; p < kProjectCount; ++p) {
            auto project
                = row(QStringLiteral("project-%1").arg(p), RecordKind::Project, taskCount + p, p % 4 != 0);
            project->suppressUpdates = true;
            // The second bound matters for the small set: with 1000 tasks, project 99 takes tasks
            // 990 to 999 and projects 100 to 199 get no links.
            for (int t = p * 10; t < p * 10 + 10 && t < taskCount; ++t) {
                auto link = std::make_shared<KSRecordLink>();
                link->_recordId = taskIds[t];
                link->_recordType = RecordKind::Task;
                link->addTag(LinkTag::ProjectTask);
                project->addLink(link);
                // Links from archived projects are stored but not expected in the answer. With
                // 1000 tasks, 25 of the 100 linking projects are archived, which leaves 750 owned
                // tasks; with 5000 tasks all 200 projects link and 1500 are owned.
                if (p % 4 != 0)
                    ++ownedCount;
            }
            records.append(project);
        }
        if (waitForTask(index.insertRecords(records)).inserted != records.size())
            throw std::runtime_error("the benchmark index was not filled");
    }

    static OwnedTasksSet& withTasks(int taskCount)
    {
        // The benchmark library may call a benchmark several times while it settles the iteration
        // count, so the sets outlive the call and are not filled again.
        static std::map<int, std::unique_ptr<OwnedTasksSet>> sets;
        auto& set = sets[taskCount];
        if (!set)
            set = std::make_unique<OwnedTasksSet>(taskCount);
        return *set;
    }

    Index index;
    QStringList taskIds;
    int ownedCount = 0;

private:
    QTemporaryDir _dir;
};

void checkOwned(benchmark::State& state, qsizetype owned, const OwnedTasksSet& set)
{
    state.counters["owned"] = static_cast<double>(owned);
    if (owned != set.ownedCount)
        state.SkipWithError("the owned tasks were not all found");
}

// The list rule as it stands: one statement for the whole list of tasks.
void BM_OwnedTasksInOneQuery(benchmark::State& state)
{
    auto& set = OwnedTasksSet::withTasks(static_cast<int>(state.range(0)));
    qsizetype owned = 0;
    for (auto _ : state)
        owned = waitForTask(set.index.getTargetIdsLinkedWithTags(set.taskIds, kOwnerTags)).size();
    checkOwned(state, owned, set);
}
BENCHMARK(BM_OwnedTasksInOneQuery)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// For comparison: one link query per task, as the pages asked before.
void BM_OwnedTasksQueryPerTask(benchmark::State& state)
{
    auto& set = OwnedTasksSet::withTasks(static_cast<int>(state.range(0)));
    qsizetype owned = 0;
    for (auto _ : state) {
        // Counted afresh in each iteration: carried over, two iterations on 1000 tasks would reach
        // 1500 and fail the check against 750.
        owned = 0;
        for (const auto& id : set.taskIds) {
            if (!waitForTask(set.index.getLinksByTargetIdAndTags(id, kOwnerTags)).isEmpty())
                ++owned;
        }
    }
    checkOwned(state, owned, set);
}
BENCHMARK(BM_OwnedTasksQueryPerTask)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
