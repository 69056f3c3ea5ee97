/*
 * Shows the state of a running import or export in a dialog that opens itself after a delay. The
 * constructor starts a single-shot timer, and the owner ends the display by deleting the object.
 * Closing is not left to the user: reject() is overridden to pass on a wish to stop, and the
 * dialog stays open.
 */
#include "ui/interop/interop_progress.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

std::chrono::milliseconds showDelay { 500 };

} // namespace

InteropProgress::InteropProgress(const QString& text, int steps, QWidget* parent)
    : RoundedDialog(QSize(380, 140), parent)
    , _label(new QLabel(text, this))
    , _bar(new QProgressBar(this))
    , _cancelButton(new QPushButton(tr("Cancel"), this))
    , _showTimer(new QTimer(this))
{
    setWindowTitle(text);
    _label->setWordWrap(true);
    // A single step has no parts to count: a busy bar.
    _bar->setRange(0, steps > 1 ? steps : 0);
    _bar->setValue(0);
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(_label);
    contentLayout()->addWidget(_bar);
    contentLayout()->addStretch(1);
    _cancelButton->setVisible(false);
    // An Enter meant for the file chooser before must not stop the work; Escape or a click does.
    _cancelButton->setAutoDefault(false);
    connect(_cancelButton, &QPushButton::clicked, this, &InteropProgress::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    contentLayout()->addLayout(buttons);
    _showTimer->setSingleShot(true);
    connect(_showTimer, &QTimer::timeout, this, &QDialog::open);
    // The timer is a child of the dialog, so work that ends sooner deletes it and nothing is
    // shown.
    _showTimer->start(showDelay);
}

void InteropProgress::setStepsDone(int done)
{
    // A maximum of 0 marks the busy bar, which has no value to set.
    if (_bar->maximum() > 0)
        _bar->setValue(done);
}

void InteropProgress::setCancellable(bool cancellable)
{
    _cancellable = cancellable;
    _cancelButton->setVisible(cancellable);
}

// The button and Escape both arrive here. The base method is not called, so the dialog stays; the
// disabled button marks a request already made, so a second one is ignored.
void InteropProgress::reject()
{
    if (!_cancellable || !_cancelButton->isEnabled())
        return;
    _cancelButton->setEnabled(false);
    _label->setText(tr("Stopping…"));
    emit cancelRequested();
}

void InteropProgress::setShowDelay(std::chrono::milliseconds delay)
{
    // Read when a dialog is constructed; timers already started keep their delay.
    showDelay = delay;
}
