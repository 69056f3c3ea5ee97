/*
 * Checks which strings pass as a single path component and which relative paths never climb above
 * their starting directory.
 */
#include "core/util/path_names.h"

#include <gtest/gtest.h>

namespace {

TEST(PathNamesTest, PlainNamesAreOneComponent)
{
    for (const char* name : { "prod", "Work 2024", "a.b", "...", "..x", "9f1c-uuid" })
        EXPECT_TRUE(path_names::isPlainName(QString::fromUtf8(name))) << name;
    for (const char* name : { "", ".", "..", "../x", "a/b", "/abs", "a\\b", "x/" })
        EXPECT_FALSE(path_names::isPlainName(QString::fromUtf8(name))) << name;
    // Built from a QChar because a C string would end at the null character.
    EXPECT_FALSE(path_names::isPlainName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
}

TEST(PathNamesTest, RelativePathsMustStayInside)
{
    for (const char* path :
         { "./records", "records", "", ".", "a/../b", "a/b/../../c", "..records", "a\\..\\b" })
        EXPECT_TRUE(path_names::staysInside(QString::fromUtf8(path))) << path;
    // Ending inside is not enough: a/../../b steps above the start before it reaches b, while
    // a/b/../../c only returns to it.
    for (const char* path :
         { "..", "../x", "../../elsewhere", "./records/../../x", "a/../../b", "/abs", "/", ":/resource" })
        EXPECT_FALSE(path_names::staysInside(QString::fromUtf8(path))) << path;
}

} // namespace
