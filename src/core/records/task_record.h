/*
 * Declares the task record: plain getters, setters that report changes through the base class, and
 * conversion to and from the stored JSON form.
 */
#pragma once

#include "core/app/date_time.h"
#include "core/records/ks_record.h"

#include <optional>

// A task with a due date, a priority (1 highest to 3) and a completion state.
class Task final : public KSRecord
{
public:
    using OptionalDateTime = std::optional<date_time::LocalDateTime>;

    explicit Task(Origin origin = Origin::New);

    bool completed() const { return _completed; }
    const OptionalDateTime& dueDate() const { return _dueDate; }
    const QString& notes() const { return _notes; }
    int priority() const { return _priority; }
    const OptionalDateTime& completedDate() const { return _completedDate; }
    int estimatedDurationDays() const { return _estimatedDurationDays; }
    const QString& description() const { return _description; }

    // Completion state and completion date are set separately: neither setter touches the other
    // field, so a caller that wants both changed calls both.
    void setCompleted(bool completed);
    void setCompletedDate(OptionalDateTime completedDate);
    void setDueDate(OptionalDateTime dueDate);
    // Stores the number as given, without checking it against the range 1 to 3.
    void setPriority(int priority);
    void setEstimatedDurationDays(int days);
    void setDescription(const QString& description);
    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Task"); }
    bool isStorable() const override { return true; }
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong (a date that does not parse included).
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    bool _completed = false;
    // An empty optional means no due date.
    OptionalDateTime _dueDate;
    QString _notes;
    // fromJson puts the same 3 in place of a stored 0, so the two must change together.
    int _priority = 3;
    OptionalDateTime _completedDate;
    int _estimatedDurationDays = 0;
    QString _description;
};

using TaskPtr = std::shared_ptr<Task>;
