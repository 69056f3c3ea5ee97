/*
 * Filters the whole application's events and appends a Snackbar's text to a list when that widget
 * gets a Show event.
 */
#pragma once

#include "ui/widgets/snackbar.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

// Records the text of every brief message as it is shown.
class SnackbarRecorder final : public QObject
{
public:
    SnackbarRecorder() { qApp->installEventFilter(this); }
    ~SnackbarRecorder() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* snackbar = qobject_cast<Snackbar*>(watched))
                texts.append(snackbar->text());
        // Returning false passes the event on; true would keep it from its widget.
        return false;
    }
};
