// What every save shares: the target compared with the data file as files, not as names.
#include "common/Files.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

TEST(SameFile, ComparesTheFilesNotTheirNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath("kml/S.kml");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kml")) && QDir().mkpath(dir.filePath("other")));
    ASSERT_TRUE(kx::test::WriteAll(data, "Crew1,ARQ4,SN1\r\n"));
    ASSERT_TRUE(kx::test::WriteAll(dir.filePath("kml/T.kml"), "Crew1,ARQ4,SN1\r\n")); // same bytes, other file
    ASSERT_TRUE(QFile::link(data, dir.filePath("other/link.kml")));
    ASSERT_TRUE(QFile::link(dir.filePath("kml"), dir.filePath("folder link")));
    ASSERT_EQ(::link(QFile::encodeName(data).constData(), QFile::encodeName(dir.filePath("other/hard.kml")).constData()),
              0);

    struct Case {
        QString target;
        bool same;
    };
    const std::vector<Case> cases = {
        {data, true},
        {dir.filePath("other/../kml/S.kml"), true},
        {dir.path() + "/./kml/./S.kml", true},
        {dir.path() + "//kml//S.kml", true},
        {dir.filePath("other/link.kml"), true},
        {dir.filePath("folder link/S.kml"), true},
        {dir.filePath("other/hard.kml"), true},
        {dir.filePath("kml/T.kml"), false},
        {dir.filePath("kml/s.kml"), false},
        {dir.filePath("kml"), false},
        {dir.filePath("kml/none.kml"), false},
        {dir.filePath("none/S.kml"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(kx::SameFile(c.target, data), c.same);
        EXPECT_EQ(kx::SameFile(data, c.target), c.same);
    }
    // A data file that is gone is no file a target can be.
    EXPECT_FALSE(kx::SameFile(dir.filePath("gone.kdf"), dir.filePath("gone.kdf")));
}

} // namespace
