#include "core/AppLog.h"
#include "core/AppState.h"
#include "platform/Services.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <QFile>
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
    return ("07" + d + "03" + d + "26  09" + t + "05" + t + "04").toUtf8();
}

TEST_F(AppLogTest, LineBytesAreExact)
{
    EXPECT_TRUE(WriteLog("^ Entered Configure procedure"));
    EXPECT_TRUE(WriteLog("First run confirmed"));
    EXPECT_TRUE(WriteLog(""));
    EXPECT_TRUE(WriteLog("Oncomm: a\r\nb"));
    const QByteArray s = Stamp();
    EXPECT_EQ(ReadAll(App().LogFilePath), s + "  ^ Entered Configure procedure\r\n" + s +
                                              "       First run confirmed\r\n" + s + "       \r\n" + s +
                                              "       Oncomm: a\r\nb\r\n");
}

TEST_F(AppLogTest, TracesOnlyInDebugMode)
{
    TraceLog("hidden");
    EXPECT_FALSE(QFile::exists(App().LogFilePath));
    App().DebugMode = true;
    TraceLog("shown");
    EXPECT_EQ(ReadAll(App().LogFilePath), Stamp() + "       shown\r\n");
}

TEST_F(AppLogTest, UnwritableLogIsSkipped)
{
    App().LogFilePath = dir.path() + "/missing-folder/KXTLog.log";
    EXPECT_FALSE(WriteLog("lost"));
    App().LogFilePath.clear();
    EXPECT_FALSE(WriteLog("lost"));
}

} // namespace
