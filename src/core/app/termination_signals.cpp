/*
 * Carries a Unix signal from its handler into the Qt event loop through a pipe. The handler writes
 * the signal number as one byte, the notifier wakes the loop, and _readSignals emits
 * terminationRequested outside the handler, where ordinary code may run.
 */
#include "core/app/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kHandledSignals[] = { SIGTERM, SIGINT, SIGHUP };

// Written by the handler, which may only call async-signal-safe functions.
volatile std::sig_atomic_t signalWriteEnd = -1;

void forwardSignal(int signalNumber)
{
    // The handler can interrupt code between a failed call and its look at errno, so write must
    // not leave its own value there.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    if (::write(signalWriteEnd, &byte, 1) < 0) {
        // The pipe is full: a termination is already on its way.
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (signalWriteEnd != -1)
        throw std::logic_error("Only one TerminationSignals may exist at a time");
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the read loop ends once
    // the pipe is empty.
    if (::pipe2(_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("Cannot watch for termination signals: ")
                                 + std::strerror(errno));
    signalWriteEnd = _pipe[1];
    _notifier = new QSocketNotifier(_pipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::_readSignals);

    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kHandledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The handlers go first, so that none is still installed when the descriptor they write to is
    // closed.
    for (const int signalNumber : kHandledSignals)
        std::signal(signalNumber, SIG_DFL);
    signalWriteEnd = -1;
    delete _notifier;
    ::close(_pipe[0]);
    ::close(_pipe[1]);
}

void TerminationSignals::_readSignals()
{
    unsigned char byte = 0;
    while (::read(_pipe[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
