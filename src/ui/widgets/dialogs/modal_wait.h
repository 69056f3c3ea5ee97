#pragma once

#include <qcoro/qcorotask.h>

class QDialog;

// Opens the dialog (modal, without a nested event loop) and completes on the UI thread once it
// has finished, with its result code. A dialog destroyed before it finished counts as rejected.
// The completion comes from the event loop, never from inside the dialog's destructor, so the
// caller may check its own QPointers afterwards.
QCoro::Task<int> openAndWait(QDialog* dialog);
