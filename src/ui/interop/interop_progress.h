#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <chrono>

class QLabel;
class QProgressBar;
class QTimer;

// A progress bar for an import or export, shown only once the work has taken longer than half a
// second, so quick work does not flash a dialog. Steps are files; with one step the bar only shows
// that work goes on. Escape does not close it: the work cannot be stopped half-way.
class InteropProgress final : public RoundedDialog
{
    Q_OBJECT
public:
    InteropProgress(const QString& text, int steps, QWidget* parent);

    void setStepsDone(int done);
    QProgressBar* bar() const { return _bar; }

    // The wait before the dialog shows (500 ms); tests shorten it.
    static void setShowDelay(std::chrono::milliseconds delay);

    void reject() override { }

private:
    QLabel* _label;
    QProgressBar* _bar;
    QTimer* _showTimer;
};
