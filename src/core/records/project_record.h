#pragma once

#include "core/records/embedded_item.h"
#include "core/records/ks_record.h"

// A task kept inside a project; carried through loading and saving.
struct ProjectTask : EmbeddedItem<ProjectTask>
{
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kOwner = "a project task";

    QString name;

    QString& nameField() { return name; }
    const QString& nameField() const { return name; }
    bool operator==(const ProjectTask&) const = default;
};

// A project: description, notes, embedded tasks; members and linked tasks are links.
class Project final : public KSRecord
{
public:
    explicit Project(Origin origin = Origin::New);

    bool completed() const { return _completed; }
    const QString& description() const { return _description; }
    const QString& notes() const { return _notes; }
    const QList<ProjectTask>& projectTasks() const { return _projectTasks; }

    void setCompleted(bool completed);
    void setDescription(const QString& description);
    void setProjectTasks(const QList<ProjectTask>& tasks);
    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Project"); }
    bool isStorable() const override { return true; }
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong.
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    bool _completed = false;
    QString _description;
    QString _notes;
    QList<ProjectTask> _projectTasks;
};

using ProjectPtr = std::shared_ptr<Project>;
