#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <chrono>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A progress bar for an import or export, shown only once the work has taken longer than half a
// second, so quick work does not flash a dialog. Steps are files; with one step the bar only shows
// that work goes on. Work that writes cannot be stopped half-way, so by default neither a button nor
// Escape closes it; work that may stop offers "Cancel" (and Escape) once made cancellable.
class InteropProgress final : public RoundedDialog
{
    Q_OBJECT
public:
    InteropProgress(const QString& text, int steps, QWidget* parent);

    void setStepsDone(int done);
    QProgressBar* bar() const { return _bar; }
    QPushButton* cancelButton() const { return _cancelButton; }

    void setCancellable(bool cancellable);

    // The wait before the dialog shows (500 ms); tests shorten it.
    static void setShowDelay(std::chrono::milliseconds delay);

    void reject() override;

signals:
    // The user asked to stop; the dialog stays until the work has stopped.
    void cancelRequested();

private:
    QLabel* _label;
    QProgressBar* _bar;
    QPushButton* _cancelButton;
    QTimer* _showTimer;
    bool _cancellable = false;
};
