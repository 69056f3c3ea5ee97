#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in a terminal) into a Qt signal
// on the thread that made this object, so that the program can end as it does when its window is
// closed, with its pending saves written and its index closed, instead of being cut off.
// At most one may exist at a time; the default handling returns when it is destroyed.
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

signals:
    void terminationRequested(int signalNumber);

private:
    void _readSignals();

    int _pipe[2] = { -1, -1 };
    QSocketNotifier* _notifier = nullptr;
};
