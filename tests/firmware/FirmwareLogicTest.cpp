// The firmware logic without a port: version reading and comparison, the image checker, the
// image loading, the receive view and the version check's decisions.
#include "TekHex.h"
#include "common/BuildTree.h"
#include "common/TempHome.h"
#include "core/AppState.h"
#include "firmware/CarriedImageData.h"
#include "firmware/FirmwareCheck.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareVersion.h"
#include "firmware/ReceiveView.h"
#include "common/doubles/TestServices.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kx;

namespace {

TEST(FirmwareVersion, ComparedByTheirNumbers)
{
    struct Case {
        const char* device;
        FirmwareVerdict verdict;
    };
    // Against the carried "5255-3".
    const Case cases[] = {
        {"5255-2", FirmwareVerdict::UpdateDue},
        {"5255-3", FirmwareVerdict::UpToDate},
        {"5256-1", FirmwareVerdict::UpToDate},
        {"5255-10", FirmwareVerdict::UpToDate}, // newer by number, though "1" < "3" as text
        {"999-9", FirmwareVerdict::UpdateDue},
        {"5255", FirmwareVerdict::UpdateDue},
        {"5255-03", FirmwareVerdict::UpToDate},
        {"5255-3-1", FirmwareVerdict::UpToDate},
        {"\r\n5255-2\r\n", FirmwareVerdict::UpdateDue}, // line ends and blanks are not part of it
        {"#FV5255-2", FirmwareVerdict::UpdateDue},      // the command echoed in front
        {"", FirmwareVerdict::Unreadable},              // no reply: never a forced update
        {"ver", FirmwareVerdict::Unreadable},
        {"garbage", FirmwareVerdict::Unreadable},
        {"5255-3A", FirmwareVerdict::Unreadable},
        {"5255--3", FirmwareVerdict::Unreadable},
        {"-", FirmwareVerdict::Unreadable},
        {"1234567890-1", FirmwareVerdict::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(JudgeFirmwareVersion(c.device, "5255-3"), c.verdict);
    }
    EXPECT_EQ(FilterFirmwareVersion("#FVVer-5255-3\r\n x"), "FVV-5255-3");
    EXPECT_EQ(CompareFirmwareVersions({5255, 10}, {5255, 3}), 1);
    EXPECT_EQ(CompareFirmwareVersions({5255}, {5255, 0}), 0);
}

TEST(FirmwareVersion, QuestionShowsTheReplyAsReceived)
{
    // The reply is put in unchanged, so its trailing "\r" stays in front of the question's own
    // "\r\n" and gives "5255-2\r\r\n".
    EXPECT_EQ(FirmwareUpdateQuestion("5255-2\r", "5255-3"),
              "Newer firmware available.\r\nYou must update to continue using the Toolkit with this locator.\r\n"
              "\r\nUpdate?\r\n\r\nCurrent version: 5255-2\r\r\nNew version: 5255-3");
}

// A record with its checksum put right after a change.
QByteArray Resum(QByteArray rec)
{
    // Sums the hexadecimal value of every character after the leading '%' except positions 4 and
    // 5, which hold the checksum itself and so must not count towards it.
    int sum = 0;
    // Maps '0'-'9' to 0-9 and upper-case 'A'-'F' to 10-15, the only digits the synthetic records
    // use.
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (qsizetype i = 1; i < rec.size(); ++i)
        if (i != 4 && i != 5) sum += value(rec[i]);
    // The sum is kept modulo 256 as two upper-case digits, padded on the left; a sum of 266 gives
    // 10, then "a", then "A", then "0A".
    const QByteArray hex = QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
    rec[4] = hex[0];
    rec[5] = hex[1];
    return rec;
}

// Each case is a damaged copy of one good image together with the exact message expected, where
// lines are counted from 1. The test also covers an empty image and an oversized one.
TEST(FirmwareImageChecker, GoodAndBadImages)
{
    // 50 data records and a final termination record, 51 lines in all, as the record count checked
    // below shows.
    const std::vector<QByteArray> good = fwgen::SyntheticImage(50);
    struct Case {
        const char* name;
        std::vector<QByteArray> lines;
        QString error; // empty: passes
    };
    std::vector<Case> cases;
    cases.push_back({"good", good, {}});
    {
        auto bad = good;
        bad[9][20] = bad[9][20] == '0' ? '1' : '0';
        cases.push_back({"bad checksum", bad, "line 10: bad checksum"});
    }
    {
        auto gap = good;
        gap.erase(gap.begin() + 20);
        cases.push_back({"gap", gap, "line 21: address does not follow on from the line before"});
    }
    {
        auto noEnd = good;
        noEnd.pop_back();
        cases.push_back({"missing termination", noEnd, "the termination record is missing"});
    }
    {
        auto early = good;
        std::swap(early[49], early[50]);
        cases.push_back({"termination not last", early, "line 50: termination record before the last line"});
    }
    {
        auto shortRec = good;
        shortRec[3].chop(2);
        // Full records are 79 characters and their length field counts the 78 after the '%', so
        // chopping two leaves 76.
        cases.push_back({"length", shortRec, "line 4: its length field says 78 characters, it has 76"});
        auto fixed = good;
        fixed[3].chop(2);
        fixed[3][1] = '4';
        fixed[3][2] = 'C';
        fixed[3] = Resum(fixed[3]);
        // A shorter record that says so is fine in itself; the next address then leaves a gap.
        cases.push_back({"short record, gap after", fixed, "line 5: address does not follow on from the line before"});
    }
    {
        auto lower = good;
        lower[0] = lower[0].toLower();
        // The first record starts "%4E6", so character 3 is the 'E' that becomes 'e'.
        cases.push_back({"lower case", lower, "line 1: character 3 is not a hexadecimal digit"});
    }
    {
        auto blank = good;
        blank.insert(blank.begin() + 5, QByteArray());
        cases.push_back({"empty line", blank, "line 6: empty line"});
    }
    {
        // A data record with an address and no data bytes, amid others and as the whole image.
        auto hollow = good;
        hollow.insert(hollow.begin() + 7, fwgen::TekRecord('6', fwgen::ReadTekRecord(good[7]).address));
        cases.push_back({"data record without data", hollow, "line 8: data record without data bytes"});
        cases.push_back({"image without data",
                         {fwgen::TekRecord('6', 0x10000), fwgen::TekRecord('6', 0x10000), fwgen::TekRecord('8', 0x10000)},
                         "line 1: data record without data bytes"});
    }
    cases.push_back({"empty", {}, "the image is empty"});
    // 10000 records make 10001 lines, one more than the limit in the message.
    cases.push_back({"too many lines", fwgen::SyntheticImage(10000), "the image has more than 10000 lines"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareImageCheck r = CheckFirmwareImage(c.lines);
        EXPECT_EQ(r.ok, c.error.isEmpty());
        EXPECT_EQ(r.error, c.error);
    }
    const FirmwareImageCheck r = CheckFirmwareImage(good);
    EXPECT_EQ(r.records, 51);
    // The first 49 data records carry 32 bytes each and the last one carries 28.
    EXPECT_EQ(r.dataBytes, 49 * 32 + 28);
}

// Checks the line sizes and the total byte count for a 5210-record image.
TEST(FirmwareImageChecker, SyntheticImageIsLaidOutLikeTheLocators)
{
    const auto image = fwgen::SyntheticImage(5210);
    ASSERT_EQ(image.size(), 5211u);
    EXPECT_TRUE(CheckFirmwareImage(image).ok) << CheckFirmwareImage(image).error.toStdString();
    // 5209 full records of 32 bytes plus a last one of 28 bytes: 166688 + 28 = 166716.
    EXPECT_EQ(CheckFirmwareImage(image).dataBytes, 166716);
    EXPECT_EQ(image.front().size(), 79);
    EXPECT_TRUE(image.front().startsWith("%4E6"));
    // The last data record is 71 characters and its field "46" is 70, again one less than the line
    // length.
    EXPECT_EQ(image[5209].size(), 71);
    EXPECT_TRUE(image[5209].startsWith("%466"));
    // The termination record is 15 characters and its field is "0E", which is 14.
    EXPECT_EQ(image.back().size(), 15);
    EXPECT_TRUE(image.back().startsWith("%0E8"));
    qsizetype chars = 3;
    // Each line counts with two more characters for its CR LF: 5209 × 81 + 73 + 17 + 3 = 422022.
    for (const QByteArray& l : image) chars += l.size() + 2;
    EXPECT_EQ(chars, 422022);
}

// Tests here replace the carried image, and TearDown puts the build's own image back so the next
// test starts from it.
class CarriedImage : public ::testing::Test {
protected:
    void TearDown() override { RestoreCarriedFirmwareForTests(); }
};

TEST_F(CarriedImage, EveryRunLoadsTheSameLines)
{
    const auto image = fwgen::SyntheticImage(5210);
    SetCarriedFirmwareForTests("5255-3", image);
    EXPECT_EQ(CarriedFirmwareImage().version, "5255-3");
    EXPECT_TRUE(FirmwareImageCarried());
    // Two runs into fresh stores must give identical results, so loading keeps no state from one
    // run to the next.
    for (int run = 0; run < 2; ++run) {
        FirmwareImageLines store;
        LoadFirmwareImagePart1(store);
        // The store is indexed from 1: element 0 stays empty and element n holds line n, so
        // element 2600 is image[2599]. Part 1 stops after 2600 lines.
        EXPECT_TRUE(store.element[0].isEmpty());
        EXPECT_EQ(store.element[2600], image[2599]);
        EXPECT_TRUE(store.element[2601].isEmpty());
        LoadFirmwareImagePart2(store);
        const auto lines = FirmwareLinesToSend(store);
        EXPECT_EQ(lines, image);
        // 5211 lines fill elements 1 to 5211, and the element after them stays empty.
        EXPECT_TRUE(store.element[5212].isEmpty());
    }
    // A small image fits the first part alone.
    const auto small = fwgen::SyntheticImage(10);
    SetCarriedFirmwareForTests("1-1", small);
    FirmwareImageLines store;
    LoadFirmwareImagePart1(store);
    LoadFirmwareImagePart2(store);
    EXPECT_EQ(FirmwareLinesToSend(store), small);
}

TEST_F(CarriedImage, WhatTheBuildCarries)
{
    // This build's own image, before any test replaces it: none, or one that passes the checker.
    const CarriedFirmware& c = CarriedFirmwareImage();
    // A line count of zero means the build carries no image, so the version and the lines must
    // both be empty.
    if (carried::kImageLineCount == 0) {
        EXPECT_FALSE(FirmwareImageCarried());
        EXPECT_TRUE(c.lines.empty());
        EXPECT_TRUE(c.version.isEmpty());
    } else {
        EXPECT_EQ(c.version, QString::fromLatin1(carried::kImageVersion));
        EXPECT_FALSE(c.version.isEmpty());
        EXPECT_TRUE(CheckFirmwareImage(c.lines).ok) << CheckFirmwareImage(c.lines).error.toStdString();
    }
}

TEST(ReceiveView, ShowsFourLines)
{
    ReceiveView v;
    // The explicit size keeps the embedded NUL. CR and NUL are left out of the shown text, so
    // "a\r\0b" shows as "ab".
    v.Show(QByteArray("a\r\0b\nsecond\nthird\nfour", 22));
    EXPECT_EQ(v.line, (std::array<QString, 4>{"ab", "second", "third", "four"}));
    // Text without a line feed at its start continues the unfinished last line, so "four" becomes
    // "fourth", and the oldest line scrolls off.
    v.Show("th\nfifth");
    EXPECT_EQ(v.line, (std::array<QString, 4>{"second", "third", "fourth", "fifth"}));
    // Each line feed opens a new empty line and drops the oldest one.
    v.Show("\n\n");
    EXPECT_EQ(v.line, (std::array<QString, 4>{"fourth", "fifth", "", ""}));
}

// The check's decisions, with the window and the program's end stood in for: the fixture is the
// check's host and notes every call.
class Check : public ::testing::Test, protected FirmwareCheckHost {
protected:
    // Every test starts from reset app state, a log in a temporary home and a carried "5255-3"
    // image of four records.
    void SetUp() override
    {
        ResetAppState();
        App().LogFilePath = home.Path() + "/KXTLog.log";
        SetCarriedFirmwareForTests("5255-3", fwgen::SyntheticImage(4));
    }
    void ClosePorts() override { calls << "close ports"; }
    // Returns whatever updaterEnd a test has set, so the check's reaction to either way the
    // updater ends can be steered.
    UpdaterEnd ShowUpdater() override
    {
        calls << "updater";
        return updaterEnd;
    }
    void EndProgram() override { calls << "end"; }
    void TearDown() override { RestoreCarriedFirmwareForTests(); }
    QString Log() const
    {
        QFile f(App().LogFilePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    test::TempHome home;
    TestServices services;
    // The fixture itself is the host handed to CheckFirmwareVersion.
    FirmwareCheckHost& host = *this;
    UpdaterEnd updaterEnd = UpdaterEnd::Closed;
    // Notes host calls in the order they come, so tests can check that ports close before the
    // updater shows.
    QStringList calls;
};

TEST_F(Check, NothingWithoutAnImageOrForAnUpToDateLocator)
{
    EXPECT_TRUE(CheckFirmwareVersion("5255-3", "5255-3", host));
    EXPECT_TRUE(CheckFirmwareVersion("5255-10", "5255-3", host));
    // With no carried image and an empty carried version, even an older reply triggers no prompt
    // and no host call.
    SetCarriedFirmwareForTests({}, {});
    EXPECT_TRUE(CheckFirmwareVersion("5255-2", "", host));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(Check, UnreadableReplyWarnsAndGoesOn)
{
    // A reply of only a line end is unreadable. The check returns true after one Ok warning and a
    // log note, with no host call.
    EXPECT_TRUE(CheckFirmwareVersion("\r\n", "5255-3", host));
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].buttons, Buttons::Ok);
    EXPECT_TRUE(services.prompter.shown[0].text.contains("could not be read"));
    EXPECT_TRUE(Log().contains("firmware was not checked"));
}

TEST_F(Check, DecliningEndsTheProgramInOrder)
{
    // Declining calls only EndProgram, without closing the ports, and the check returns false.
    services.prompter.answers = {Answer::No};
    EXPECT_FALSE(CheckFirmwareVersion("5255-2", "5255-3", host));
    EXPECT_EQ(calls, QStringList{"end"});
    EXPECT_TRUE(Log().contains("The firmware update from 5255-2 to 5255-3 was declined; the program ends."));
}

TEST_F(Check, AcceptingClosesThePortsAndShowsTheWindow)
{
    // Two Yes answers are queued for the prompts this path may show.
    services.prompter.answers = {Answer::Yes, Answer::Yes};
    EXPECT_TRUE(CheckFirmwareVersion("5255-2", "5255-3", host));
    EXPECT_EQ(calls, (QStringList{"close ports", "updater"}));
    // Once the updater reports EndProgram, the check calls EndProgram after it and returns false.
    updaterEnd = UpdaterEnd::EndProgram;
    calls.clear();
    EXPECT_FALSE(CheckFirmwareVersion("5255-2", "5255-3", host));
    EXPECT_EQ(calls, (QStringList{"close ports", "updater", "end"}));
}

TEST(CarriedImageBuild, EmbedScriptCarriesEveryLine)
{
    QTemporaryDir dir;
    const auto image = fwgen::SyntheticImage(30);
    QFile f(dir.filePath("img.hex"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QByteArray& l : image) f.write(l + "\r\n");
    f.close();
    QProcess p;
    // Runs the embed script in CMake's script mode with the image, its version and the output file
    // as -D values.
    p.start(KX_CMAKE_COMMAND, {"-DIMAGE=" + f.fileName(), "-DVERSION=5255-3", "-DOUT=" + dir.filePath("out.cpp"),
                               "-P", KX_TEST_SOURCE_DIR "/../src/firmware/EmbedImage.cmake"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile out(dir.filePath("out.cpp"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray text = out.readAll();
    // 30 data records plus the termination record make 31 lines, and each line must appear as a
    // quoted string in the generated source.
    EXPECT_TRUE(text.contains("kImageLineCount = 31;"));
    EXPECT_TRUE(text.contains("kImageVersion = \"5255-3\";"));
    for (const QByteArray& l : image) EXPECT_TRUE(text.contains("    \"" + l + "\",\n"));

    // A line that is no record stops the build.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("hello\r\n");
    f.close();
    // This run has a non-record line in the image and no VERSION; a non-zero exit code is
    // expected.
    p.start(KX_CMAKE_COMMAND, {"-DIMAGE=" + f.fileName(), "-DOUT=" + dir.filePath("out2.cpp"), "-P",
                               KX_TEST_SOURCE_DIR "/../src/firmware/EmbedImage.cmake"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
}

TEST(CarriedImageBuild, FwgenMakesTheFolderItWritesTo)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("fw/deeper/test.hex");
    QProcess p;
    // The output path lies in folders that do not yet exist, so a zero exit code and a readable
    // file show that the tool created them.
    p.start(kx::test::BuildTreeFile("tools/fwgen/fwgen"), {"--records", "12", "-o", out});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<QByteArray> lines;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (!l.isEmpty()) lines.push_back(l.chopped(1)); // CR LF line ends
    EXPECT_EQ(lines, fwgen::SyntheticImage(12));
    EXPECT_TRUE(CheckFirmwareImage(lines).ok);
}

} // namespace
