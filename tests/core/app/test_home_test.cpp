#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The test main points HOME and the XDG directories at a temporary directory: nothing a test does
// can reach the user's documents.
TEST(TestHome, TheDocumentsDirectoryIsTemporary)
{
    const QString temporary = QDir(QDir::tempPath()).canonicalPath();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(documents.startsWith(temporary + QLatin1Char('/'))) << documents.toStdString();
    EXPECT_TRUE(QDir::homePath().startsWith(temporary + QLatin1Char('/'))) << QDir::homePath().toStdString();
}
