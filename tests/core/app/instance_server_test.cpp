/*
 * Checks how a start of the program finds a window that is already open. A server listens on a
 * local socket, takes one command line per connection and answers in lines; claimInstance either
 * becomes that server or asks the one in place to activate its window. The tests act as clients
 * over a socket in a temporary directory. The last group checks how serverName turns a
 * configuration directory into a socket path that is the same for each spelling tried.
 */
#include "core/app/instance_claim.h"
#include "core/app/instance_protocol.h"
#include "core/app/instance_server.h"
#include "support/instance_conversation.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Lines = QList<QByteArray>;

class InstanceServerTest : public ::testing::Test
{
protected:
    QString socketPath() const { return _dir.path() + QStringLiteral("/window"); }

    QTemporaryDir _dir;
};

// What a window that crashed leaves: a socket file nobody listens on.
void leaveSocketOfACrashedWindow(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path is a fixed array. The path must be shorter than it, so that a zero byte from the
    // initialiser is left to end it.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    // bind creates the socket file and close does not remove it, so the file stays behind and
    // connecting to it is refused. A failed assertion returns from this helper only, which is why
    // the caller checks that the file exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
}

TEST_F(InstanceServerTest, AnswersOnlyTheExactCommandsOnePerConnection)
{
    InstanceServer server(socketPath());
    ASSERT_TRUE(server.listen()) << server.errorString().toStdString();
    QSignalSpy activations(&server, &InstanceServer::activationRequested);
    // Only the first line of a connection counts: three commands sent together give one ok and one
    // activation. Matching is by exact bytes, so case, a space or a carriage return is enough to
    // refuse. The array with a zero byte needs its length of 10 spelled out, or it would end at
    // that byte. 300 bytes with no line end are refused too, instead of being waited on. No
    // rebuild function is set here, hence the answer that the program is still starting.
    const struct
    {
        QByteArray sent;
        Lines answered;
        int activations;
    } cases[] = {
        { "activate\n", { "ok" }, 1 },
        { "activate\nactivate\nrebuild-index\n", { "ok" }, 1 },
        { "rebuild-index\n", { "failed Orlyth is still starting" }, 0 },
        { "Activate\n", { "error unknown command" }, 0 },
        { "activate \n", { "error unknown command" }, 0 },
        { "activate\r\n", { "error unknown command" }, 0 },
        { " activate\n", { "error unknown command" }, 0 },
        { "\n", { "error unknown command" }, 0 },
        { "rebuild-index --all\n", { "error unknown command" }, 0 },
        { QByteArray("activate\0\n", 10), { "error unknown command" }, 0 },
        { QByteArray(300, 'a'), { "error line too long" }, 0 },
        { QByteArray(300, 'a') + "\nactivate\n", { "error line too long" }, 0 },
    };
    for (const auto& [sent, answered, expectedActivations] : cases) {
        activations.clear();
        EXPECT_EQ(converseWithInstance(socketPath(), sent), answered) << sent.toStdString();
        EXPECT_EQ(activations.count(), expectedActivations) << sent.toStdString();
    }
    EXPECT_TRUE(server.isListening()) << "refused commands leave the server serving";
}

TEST_F(InstanceServerTest, ARebuildIsAnsweredWhenItStartsAndWhenItEnds)
{
    InstanceServer server(socketPath());
    ASSERT_TRUE(server.listen());
    int rebuilds = 0;
    // Calling started() sends the first answer, and the returned 7 ends up in the second.
    server.setIndexRebuild([&rebuilds](std::function<void()> started) -> QCoro::Task<int> {
        ++rebuilds;
        started();
        co_return 7;
    });
    EXPECT_EQ(converseWithInstance(socketPath(), "rebuild-index\n"), Lines({ "started", "finished 7" }));
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(InstanceServerTest, AFailedRebuildIsAnsweredOnOnePrintableLine)
{
    InstanceServer server(socketPath());
    ASSERT_TRUE(server.listen());
    server.setIndexRebuild([](std::function<void()>) -> QCoro::Task<int> {
        throw std::runtime_error("Cannot open\nthe index \x1b[2J" + std::string(1000, 'x'));
        // Never reached, but co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being carried by the task.
        co_return 0;
    });
    const Lines answered = converseWithInstance(socketPath(), "rebuild-index\n");
    ASSERT_EQ(answered.size(), 1);
    // The line break becomes a space, since an answer must stay on one line, and the escape
    // character becomes U+FFFD, written here as its three UTF-8 bytes. The printable rest of the
    // sequence is kept.
    EXPECT_TRUE(answered.first().startsWith("failed Cannot open the index \xEF\xBF\xBD[2Jxxx"))
        << answered.first().toStdString();
    // The thousand x characters push the message over the limit, so it has to be cut.
    EXPECT_LE(answered.first().size(), instance_protocol::kMaxLineLength);
}

TEST_F(InstanceServerTest, AStartWithNoWindowOpenListensAndIsFoundByTheNext)
{
    InstanceClaim first = claimInstance(socketPath(), 5s);
    ASSERT_EQ(first.outcome, InstanceClaim::Outcome::Listening) << first.problem.toStdString();
    ASSERT_TRUE(first.server);
    QSignalSpy activations(first.server.get(), &InstanceServer::activationRequested);

    // The second claim waits for an answer that the first server must give meanwhile, so it runs
    // inside whileServing.
    const InstanceClaim second = whileServing([this] { return claimInstance(socketPath(), 5s); });
    EXPECT_EQ(second.outcome, InstanceClaim::Outcome::OtherActivated);
    EXPECT_FALSE(second.server);
    EXPECT_EQ(activations.count(), 1);
    EXPECT_TRUE(first.server->isListening());
}

TEST_F(InstanceServerTest, ASocketLeftByACrashedWindowDoesNotBlockTheStart)
{
    leaveSocketOfACrashedWindow(socketPath());
    // Makes sure the leftover is really there; without it the claim would succeed for the wrong
    // reason.
    ASSERT_TRUE(QFile::exists(socketPath()));

    InstanceClaim claim = claimInstance(socketPath(), 5s);
    ASSERT_EQ(claim.outcome, InstanceClaim::Outcome::Listening) << claim.problem.toStdString();
    QSignalSpy activations(claim.server.get(), &InstanceServer::activationRequested);
    EXPECT_EQ(converseWithInstance(socketPath(), "activate\n"), Lines({ "ok" }));
    EXPECT_EQ(activations.count(), 1);
}

TEST_F(InstanceServerTest, AWindowThatDoesNotAnswerIsLeftAloneAndTheStartGoesOn)
{
    // Listens, but its event loop never serves the connection.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketPath()));

    // The system accepts the connection for a listening socket, so connecting works and only the
    // answer is missing. That sets this case apart from the leftover of a crash, where connecting
    // fails and the path may be taken over.
    const InstanceClaim claim = claimInstance(socketPath(), 200ms);
    EXPECT_EQ(claim.outcome, InstanceClaim::Outcome::OtherSilent);
    EXPECT_FALSE(claim.server);
    EXPECT_FALSE(claim.problem.isEmpty());
    EXPECT_TRUE(silent.isListening());
    EXPECT_TRUE(QFile::exists(socketPath())) << "the live window's socket was removed";
}

TEST(InstanceServerNameTest, OneNamePerConfigurationDirectoryHoweverItIsWritten)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/real/prod")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/real"), base + QStringLiteral("/linked")));

    const QString prod = instance_protocol::serverName(base + QStringLiteral("/real/prod"));
    // Covers a trailing slash, a dot, a step through a directory x that does not exist, and a
    // symbolic link. Two names for one directory would let two windows open on it.
    for (const QString& spelling : { QStringLiteral("/real/prod/"), QStringLiteral("/real/./prod"),
                                     QStringLiteral("/real/x/../prod"), QStringLiteral("/linked/prod") })
        EXPECT_EQ(instance_protocol::serverName(base + spelling), prod) << spelling.toStdString();

    // Not made yet: the same name it will have once made.
    EXPECT_EQ(instance_protocol::serverName(base + QStringLiteral("/linked/test")),
              instance_protocol::serverName(base + QStringLiteral("/real/test")));

    // A sibling, a child, the parent and a name differing only in case each need a socket of their
    // own.
    for (const QString& other : { QStringLiteral("/real/test"), QStringLiteral("/real/prod/prod"),
                                  QStringLiteral("/real/Prod"), QStringLiteral("/real") })
        EXPECT_NE(instance_protocol::serverName(base + other), prod) << other.toStdString();
}

TEST(InstanceServerNameTest, TheSocketLivesInTheUsersRuntimeDirectoryWithinThePathLimit)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty()) << "the test home sets it";
    const QString name = instance_protocol::serverName(QStringLiteral("/home/someone/Documents/prod"));
    // The effective user id is part of the name, which keeps users apart.
    EXPECT_TRUE(name.startsWith(runtime + QStringLiteral("/orlyth-%1-").arg(::geteuid())))
        << name.toStdString();
    // Strictly less, because the path needs a terminating zero byte within sun_path.
    EXPECT_LT(QFile::encodeName(name).size(), qsizetype(sizeof(sockaddr_un::sun_path)));
}

TEST(InstanceServerNameTest, ARuntimeDirectoryOthersCanReachIsNotUsed)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir dir;
    const QString open = dir.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    // Others may write to and enter this directory, so they could put a socket of their own in it.
    ASSERT_TRUE(QFile::setPermissions(open,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::WriteOther | QFileDevice::ExeOther));
    // The target is the runtime directory used so far, so it is the link itself that gets this
    // path refused.
    ASSERT_TRUE(QFile::link(saved, dir.path() + QStringLiteral("/link")));
    for (const QString& runtime :
         { open, dir.path() + QStringLiteral("/missing"), dir.path() + QStringLiteral("/link") }) {
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString name = instance_protocol::serverName(QStringLiteral("/home/someone/Documents/prod"));
        EXPECT_FALSE(name.startsWith(runtime)) << name.toStdString();
    }
    // Other tests read the variable too, so the value they expect is put back.
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
