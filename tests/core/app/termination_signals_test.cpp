/*
 * Raises real signals in the test process and checks that TerminationSignals turns them into Qt
 * signals, and that its handlers are gone once it is destroyed.
 */
#include "core/app/termination_signals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

TEST(TerminationSignalsTest, EachSignalArrivesOnTheEventLoopAsARequest)
{
    TerminationSignals termination;
    QSignalSpy requests(&termination, &TerminationSignals::terminationRequested);
    for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT }) {
        ASSERT_EQ(std::raise(signalNumber), 0);
        // The request may already be there, and wait() would then sit out its time for another
        // one.
        ASSERT_TRUE(requests.count() > 0 || requests.wait(5000)) << "signal " << signalNumber;
        EXPECT_EQ(requests.takeFirst().at(0).toInt(), signalNumber);
    }
}

TEST(TerminationSignalsTest, OnlyOneWatchesAtATimeAndTheDefaultReturnsAfterIt)
{
    {
        TerminationSignals termination;
        EXPECT_THROW(TerminationSignals second, std::logic_error);
    }
    // std::signal returns the handler it replaces, which shows what the destructor left.
    const auto previous = std::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(previous, SIG_DFL);
    TerminationSignals again;
}

} // namespace
