#pragma once

#include "core/records/task_record.h"
#include "ui/widgets/views/record_follower.h"

#include <QDate>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The "Details" tab of a task: completion, priority, due date, estimated duration and
// description. Every change is written to the task through its setters at once (the task saves
// itself after its save delay); the fields are read from the task when the tab is made, each time
// the user comes back to it, and whenever another view of the task changes it.
class DetailsTab final : public QWidget
{
    Q_OBJECT

public:
    explicit DetailsTab(std::shared_ptr<Task> task, QWidget* parent = nullptr);

    QCheckBox* completedBox() const { return _completed; }
    QComboBox* priorityBox() const { return _priority; }
    QLineEdit* dueDateField() const { return _dueDate; }
    QToolButton* calendarButton() const { return _calendarButton; }
    QLineEdit* durationField() const { return _duration; }
    QPlainTextEdit* descriptionField() const { return _description; }
    // "Completed on: " and the date; hidden while the task has no completion date.
    QLabel* completedOnLabel() const { return _completedOn; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _readTask();
    void _setCompleted(bool completed);
    void _pickDueDate();
    void _setDuration(const QString& text);
    void _showCompletedOn();

    std::shared_ptr<Task> _task;
    QCheckBox* _completed;
    QComboBox* _priority;
    QLineEdit* _dueDate;
    QToolButton* _calendarButton;
    QLineEdit* _duration;
    QPlainTextEdit* _description;
    QLabel* _completedOn;
    bool _shownBefore = false;
    RecordFollower _follower;
};
