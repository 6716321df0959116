/*
 * Tests the application log: the exact bytes of each line, trace lines written only in debug mode,
 * the file held open between writes and reopened after removal or a path change, and failure on an
 * unwritable or empty path. The fixture resets app state, points the log into a temporary folder
 * and fixes the clock, so every stamp is known.
 */
#include "core/AppLog.h"
#include "core/AppState.h"
#include "common/doubles/TestServices.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        App().LogFilePath = dir.path() + "/KXTLog.log";
        services.clock.Set(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)));
    }
    QTemporaryDir dir;
    TestServices services;
};

// The date and time as the user's separators write them ("07/03/26  09:05:04" in English).
QByteArray Stamp()
{
    const QString d = DateSeparator(), t = TimeSeparator();
    // The date and the time are separated by two spaces. The digits follow from the clock set in
    // SetUp, in day, month, year order.
    return ("07" + d + "03" + d + "26  09" + t + "05" + t + "04").toUtf8();
}

TEST_F(AppLogTest, LineBytesAreExact)
{
    EXPECT_TRUE(WriteLog("^ Entered Configure procedure"));
    EXPECT_TRUE(WriteLog("First run confirmed"));
    EXPECT_TRUE(WriteLog(""));
    EXPECT_TRUE(WriteLog("Oncomm: a\r\nb"));
    const QByteArray s = Stamp();
    // The caret line is padded with two spaces after the stamp and the others with seven. An empty
    // message still gets its stamp and padding. A CR LF inside a message is written unchanged,
    // followed by the line's own CR LF.
    EXPECT_EQ(ReadAll(App().LogFilePath), s + "  ^ Entered Configure procedure\r\n" + s +
                                              "       First run confirmed\r\n" + s + "       \r\n" + s +
                                              "       Oncomm: a\r\nb\r\n");
}

TEST_F(AppLogTest, TracesOnlyInDebugMode)
{
    TraceLog("hidden");
    // Outside debug mode a trace does not even create the file.
    EXPECT_FALSE(QFile::exists(App().LogFilePath));
    App().DebugMode = true;
    TraceLog("shown");
    EXPECT_EQ(ReadAll(App().LogFilePath), Stamp() + "       shown\r\n");
}

// Whether the program holds the log file open now.
bool LogHeldOpen()
{
    const QString want = QFileInfo(App().LogFilePath).canonicalFilePath();
    // Each entry of /proc/self/fd is a link to what that descriptor has open. Comparing against
    // the canonical path lets a log reached through a symlinked folder still match.
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == want) return true;
    return false;
}

// The log is not opened once per line: it stays open, and is opened again only when it was
// removed or its path changed.
TEST_F(AppLogTest, TheLogStaysOpenBetweenLines)
{
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(WriteLog("line"));
    EXPECT_TRUE(LogHeldOpen());
    // The file is read while the log still holds it open, so each line must already be on disk
    // without a close.
    EXPECT_EQ(ReadAll(App().LogFilePath).count("\r\n"), 100); // on disk at once

    ASSERT_TRUE(QFile::remove(App().LogFilePath));
    ASSERT_TRUE(WriteLog("after removal"));
    EXPECT_EQ(ReadAll(App().LogFilePath), Stamp() + "       after removal\r\n");

    const QString first = App().LogFilePath;
    App().LogFilePath = dir.path() + "/second.log";
    ASSERT_TRUE(WriteLog("elsewhere"));
    EXPECT_EQ(ReadAll(App().LogFilePath), Stamp() + "       elsewhere\r\n");
    // The first file keeps only what was written before the path changed.
    EXPECT_EQ(ReadAll(first), Stamp() + "       after removal\r\n");
    CloseLog();
    EXPECT_FALSE(LogHeldOpen());
}

TEST_F(AppLogTest, UnwritableLogIsSkipped)
{
    App().LogFilePath = dir.path() + "/missing-folder/KXTLog.log";
    EXPECT_FALSE(WriteLog("lost"));
    // An empty path is also reported as a failure.
    App().LogFilePath.clear();
    EXPECT_FALSE(WriteLog("lost"));
}

} // namespace
