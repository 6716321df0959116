// End to end on the real main window: a day clicked in the calendar asks the simulated device for
// its records, and the answer makes a certificate or tells the user why not.
#include "app_link/AppEndToEnd.h"

#include "CertTestSupport.h"
#include "common/Files.h"
#include "common/FullDisk.h"
#include "SelfTestSim.h"
#include "app/MainCertificates.h"
#include "app/MainTransfer.h"
#include "app/frmPaths.h"
#include "certificates/SelfTestSession.h"
#include "link/ReceiveHandler.h"
#include "platform/ChoiceBox.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

using kx::App;
using kx::frmMain;
using kx::SelfTestOutcome;
using kx::SelfTestSession;
using kx::sim::DeviceSim;
using namespace kx::certtest;
using namespace kxtest;

namespace {

const kx::sim::SelfTestDays kDays{QDate(2024, 3, 1)};

QString D(const QDate& d) { return d.toString("dd/MM/yy"); }

class AppCertificatesTest : public kxtest::AppEndToEndTest {
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        Watch();
    }
    void Watch()
    {
        SelfTestSession& s = Session();
        QObject::connect(&s, &SelfTestSession::readingFinished, &s,
                         [this](SelfTestOutcome o) { readings.push_back(o); });
        QObject::connect(&s, &SelfTestSession::captureEnded, &s,
                         [this](SelfTestSession::EndReason r) { ends.push_back(r); });
        QObject::connect(&s, &SelfTestSession::certificateWritten, &s,
                         [this](const QString& path) { certificates << path; });
        QObject::connect(&program->Transfer().Handler(), &kx::ReceiveHandler::finished, &s,
                         [this](const kx::TransferEnd& e) { transfers.push_back(e); });
    }
    SelfTestSession& Session() { return program->Certificates().Session(); }

    // A device with the self-test record set; otherDays: it answers a day with its neighbours too.
    SimHost& ConnectSelfTests(SimConfig c, bool otherDays = false)
    {
        c.records = kx::sim::SelfTestRecords(c.kind, kDays.anchor);
        SimHost& dev = Connect(c);
        if (otherDays) dev.Call([](DeviceSim& d) { kx::sim::AddSelfTestCommands(d, true); });
        dev.ClearCommands();
        services.prompter.shown.clear(); // the connection's question
        return dev;
    }

    // The user clicks a day of the calendar on the "Transfer" tab.
    void ClickDay(const QDate& day)
    {
        W().tabstrip->setCurrentIndex(frmMain::TabTransfer);
        ASSERT_TRUE(W().MonthView1->isEnabled());
        W().MonthView1->setSelectedDate(day);
        emit W().MonthView1->clicked(day);
    }
    // The user picks an entry of the time list.
    void ChooseTime(int index)
    {
        ASSERT_TRUE(W().cboTestTimes->isEnabled());
        ASSERT_TRUE(W().cboTestTimes->isVisible());
        W().cboTestTimes->setCurrentIndex(index);
        emit W().cboTestTimes->activated(index);
    }
    // The day with three passed tests clicked again: the times listed afresh, none chosen.
    void ListTimesAgain()
    {
        ClickDay(kDays.pass());
        ASSERT_TRUE(WaitReading(readings.size() + 1));
        ASSERT_EQ(W().cboTestTimes->count(), 3);
        ASSERT_EQ(W().cboTestTimes->currentIndex(), -1);
    }
    // After a step that began with files certificate files and written certificates: one more of
    // each, for the time at entry of the list (none when entry is -1), and the list shows entry.
    void ExpectWrittenFor(int entry, qsizetype files, qsizetype written)
    {
        const int more = entry < 0 ? 0 : 1;
        EXPECT_EQ(CertFiles().size(), files + more);
        ASSERT_EQ(certificates.size(), written + more);
        if (more) {
            EXPECT_TRUE(IsFor(certificates.last(), W().cboTestTimes->itemText(entry)))
                << certificates.last().toStdString();
        }
        EXPECT_EQ(W().cboTestTimes->currentIndex(), entry);
    }
    // Whether the certificate is for the test at this time of the day with three.
    static bool IsFor(const QString& path, QString time)
    {
        return QFileInfo(path).fileName().startsWith("00012345 System Validation Cert [For 01-03-24 " +
                                                     time.replace(':', '-') + "]");
    }
    bool WaitReading(size_t n) { return WaitFor([&] { return readings.size() >= n; }, 20000); }
    bool WaitEnded(size_t n) { return WaitFor([&] { return ends.size() >= n; }, 20000); }

    // The controls a query holds, as they are now.
    std::vector<bool> TransferControls()
    {
        const QTabWidget* t = W().tabstrip;
        return {t->isTabEnabled(frmMain::TabConnect), t->isTabEnabled(frmMain::TabAnalyse),
                t->isTabEnabled(frmMain::TabDeviceConfig), OwnEnabled(W().lblDownloadByDate),
                OwnEnabled(W().cmdDownloadAll)};
    }
    // The self-test capture files in the data folder: each query's own, gone once it is read.
    QStringList Captures() const
    {
        return QDir(App().DataPath).entryList({"~LastSTPass*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    QStringList CertFiles() const { return QDir(App().CertsPath).entryList(QDir::Files); }
    QString CertName(const QString& kind, const QDate& day, const QString& time) const
    {
        QString t = time;
        return "00012345 " + kind + " Validation Cert [For " + day.toString("dd-MM-yy") + " " + t.replace(':', '-') +
               "][Created " + pcNow.toString("dd-MM-yy hh-mm-ss") + "].pdf";
    }
    // What the user can check on a certificate with the tools at hand.
    void ExpectReadable(const QString& path, const QStringList& parts)
    {
        ExpectQpdfClean(path);
        const QString text = PdfText(path);
        for (const QString& part : parts) EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    }
    // After any query: the window is free for the next one and for transfers.
    void ExpectFree()
    {
        EXPECT_TRUE(W().MonthView1->isEnabled());
        EXPECT_FALSE(program->Transfer().Handler().CapturingSelfTest());
        EXPECT_FALSE(program->Transfer().Handler().Busy());
        EXPECT_FALSE(Session().Capturing());
        EXPECT_TRUE(Captures().isEmpty()) << Captures().join('|').toStdString();
    }

    std::vector<SelfTestOutcome> readings;
    std::vector<SelfTestSession::EndReason> ends;
    std::vector<kx::TransferEnd> transfers;
    QStringList certificates;
};

TEST_F(AppCertificatesTest, LocatorDayWithAPassGivesACertificate)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("qpdf");
    KX_REQUIRE_TOOL("pdftotext");
    SimHost& dev = ConnectSelfTests(Device());
    kx::SetCurrentDataFile(kx::App().DataPath + "/earlier.kdf");
    const std::vector<bool> before = TransferControls();

    ClickDay(kDays.pass());
    EXPECT_FALSE(W().MonthView1->isEnabled());
    EXPECT_EQ(TransferControls(), std::vector<bool>(5, false));
    EXPECT_TRUE(kx::Status().tmrFlashStatusMessage.isActive());
    ASSERT_TRUE(WaitReading(1));

    EXPECT_EQ(dev.Commands(), kxtest::Commands{"#DD01/03/24:01/03/24"});
    EXPECT_EQ(readings[0], SelfTestOutcome::Passed);
    ASSERT_EQ(certificates.size(), 1);
    const QString path = certificates[0];
    EXPECT_EQ(path, QDir(App().CertsPath).filePath(CertName("System", kDays.pass(), "09:05:10")));
    EXPECT_EQ(services.shell.opened, std::vector<QString>{path});
    ExpectReadable(path, {"Model Number: ARQ4", "Serial Number: 00012345", "User Name: Kestrix Test",
                          "validation on 01/03/24 at 09:05:10", "KESTRIX INTERNATIONAL LTD"});
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join('\n').toStdString();
    EXPECT_TRUE(statusHistory.contains("Certificate successfully retrieved. Go to 'Connect' tab to review."));
    EXPECT_EQ(statusHistory.last(), "Certificate created");
    EXPECT_FALSE(kx::Status().tmrFlashStatusMessage.isActive());
    // The capture never became the current file, and the controls are as they were.
    EXPECT_EQ(kx::CurrentDataFileName(), "earlier.kdf");
    EXPECT_EQ(TransferControls(), before);
    EXPECT_FALSE(W().cboTestTimes->isVisible());
    ExpectFree();

    // The same test again in the same second: a second file.
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(2));
    ASSERT_EQ(certificates.size(), 2);
    EXPECT_TRUE(certificates[1].endsWith("] (2).pdf")) << certificates[1].toStdString();
    EXPECT_EQ(CertFiles().size(), 2);

    // "Open Folder" on the "Connect" tab shows them.
    Click(W().lblOpenCertFolder);
    EXPECT_EQ(services.shell.opened.back(), App().CertsPath);
}

// A base folder the user chose that is not there (a drive not mounted, or pulled out after the
// start): a day clicked asks the device for nothing, a listed test makes no certificate, and
// "Open Folder" makes no folder; each time the box says why, as the start did.
TEST_F(AppCertificatesTest, MissingChosenBaseFolderRefusesCertificates)
{
    const QString drive = home.Path() + "/survey drive";
    const auto startWithBase = [&](const QString& base) {
        ASSERT_TRUE(kx::test::WriteAll(App().ConfigFilePath, ("basefolder::" + base +
                                                              "\r\nparentfolder::/Kestrix Toolkit\r\n"
                                                              "data::/Data\r\ncerts::/Certs\r\n")
                                                                 .toUtf8()));
        services.prompter.shown.clear();
        StartProgram();
        Watch();
    };
    startWithBase(drive + "/not mounted");
    ASSERT_EQ(Shown().size(), 1);
    const QString problem = Shown()[0];
    EXPECT_TRUE(problem.startsWith("The base folder " + drive + "/not mounted does not exist"));
    SimHost& dev = ConnectSelfTests(Device());
    ClickDay(kDays.pass());
    EXPECT_EQ(Shown(), QStringList{problem});
    EXPECT_TRUE(dev.Commands().isEmpty());
    EXPECT_TRUE(readings.empty());
    ExpectFree();
    Click(W().lblOpenCertFolder);
    EXPECT_EQ(Shown(), QStringList({problem, problem}));
    EXPECT_TRUE(services.shell.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(drive));

    // The drive is there at the start and pulled out once the tests are listed.
    NextRow();
    ASSERT_TRUE(QDir().mkpath(drive));
    startWithBase(drive);
    EXPECT_TRUE(Shown().isEmpty());
    ConnectSelfTests(Device("EVN", Kind::Transmitter), true);
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    ASSERT_EQ(W().cboTestTimes->count(), 3);
    ASSERT_TRUE(QDir(drive).removeRecursively());
    services.prompter.shown.clear();
    ChooseTime(1);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("The base folder " + drive + " does not exist"));
    EXPECT_TRUE(certificates.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(drive));
}

// Folder Locations saved while the base folder in use is missing (a drive pulled out): the paths
// in use stay on the old base until the next start, so "Open Folder" refuses and makes nothing
// there, and the box names the base saved for the next start.
TEST_F(AppCertificatesTest, OpenFolderMakesNothingAtAMissingBaseAfterANewOneIsSaved)
{
    const QString drive = home.Path() + "/survey drive";
    const QString other = home.Path() + "/other drive";
    ASSERT_TRUE(QDir().mkpath(drive) && QDir().mkpath(other));
    ASSERT_TRUE(kx::test::WriteAll(App().ConfigFilePath, ("basefolder::" + drive +
                                                          "\r\nparentfolder::/Kestrix Toolkit\r\n"
                                                          "data::/Data\r\ncerts::/Certs\r\n")
                                                             .toUtf8()));
    StartProgram();
    Watch();
    ASSERT_TRUE(QFileInfo(drive + "/Kestrix Toolkit/Certs").isDir());
    ASSERT_TRUE(QDir(drive).removeRecursively());

    W().ShowPaths(); // "Folder Locations" on the "Settings" tab
    kx::frmPaths* paths = W().PathsWindow();
    ASSERT_TRUE(paths);
    services.dialogs.answers = {other};
    Click(paths->lblBasePathBrowse);
    Click(paths->lblSavePaths);
    ASSERT_TRUE(QFileInfo(other + "/Kestrix Toolkit/Certs").isDir());
    services.prompter.shown.clear();

    Click(W().lblOpenCertFolder);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("The base folder " + drive + " does not exist")) << Shown()[0].toStdString();
    EXPECT_TRUE(Shown()[0].endsWith(" The base folder saved under Folder Locations, " + other +
                                    ", is used from the next start."))
        << Shown()[0].toStdString();
    EXPECT_TRUE(services.shell.opened.empty());
    EXPECT_FALSE(QFileInfo::exists(drive));
}

TEST_F(AppCertificatesTest, CertificateThatCannotBeWrittenSaysSo)
{
    KX_REQUIRE_CORE_FONTS();
    ConnectSelfTests(Device());
    // A file where the certificates folder should be.
    const QString certs = QDir::cleanPath(App().CertsPath);
    ASSERT_TRUE(QDir(certs).removeRecursively());
    ASSERT_TRUE(kx::test::WriteAll(certs, "not a folder"));
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_TRUE(certificates.isEmpty());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("The certificate could not be written.\r\n\r\nThe certificates folder "))
        << Shown()[0].toStdString();
    EXPECT_FALSE(statusHistory.contains("Certificate successfully retrieved. Go to 'Connect' tab to review."));
    EXPECT_FALSE(statusHistory.contains("Certificate created"));
    EXPECT_EQ(statusHistory.last(), "No certificate was written.");
    EXPECT_FALSE(kx::Status().tmrFlashStatusMessage.isActive());
    EXPECT_TRUE(services.shell.opened.empty());
    ExpectFree();
}

// A disk that fills while the certificate is written: the one box names the full disk, and no
// certificate, empty or part written, is left in the folder.
TEST_F(AppCertificatesTest, CertificateOnAFullDiskSaysSoAndLeavesNoFile)
{
    KX_REQUIRE_CORE_FONTS();
    ConnectSelfTests(Device());
    const QString certs = QDir::cleanPath(App().CertsPath);
    ASSERT_TRUE(QDir().mkpath(certs));
    kx::test::FullDiskForSaves full(certs);
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_EQ(full.filled(), 1);
    EXPECT_TRUE(certificates.isEmpty());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown()[0], "The certificate could not be written.\r\n\r\nThe file " +
                              QDir(certs).filePath(CertName("System", kDays.pass(), "09:05:10")) +
                              " could not be written: the disk is full. Free some space and try again.");
    EXPECT_TRUE(QDir(certs).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(statusHistory.last(), "No certificate was written.");
    EXPECT_TRUE(services.shell.opened.empty());
    ExpectFree();
}

// A transmitter's test chosen from the list whose certificate cannot be written: the status line
// says so and keeps saying it, rather than flashing out to a blank line.
TEST_F(AppCertificatesTest, ChosenTestWhoseCertificateCannotBeWrittenLeavesTheStatusSayingSo)
{
    KX_REQUIRE_CORE_FONTS();
    ConnectSelfTests(Device("EVN", Kind::Transmitter));
    const QString certs = QDir::cleanPath(App().CertsPath);
    ASSERT_TRUE(QDir(certs).removeRecursively());
    ASSERT_TRUE(kx::test::WriteAll(certs, "not a folder"));
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    ASSERT_EQ(W().cboTestTimes->count(), 3);
    services.prompter.shown.clear();

    ChooseTime(1);
    EXPECT_TRUE(certificates.isEmpty());
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_TRUE(Shown()[0].startsWith("The certificate could not be written.")) << Shown()[0].toStdString();
    // Whatever flash was running ends, and the line still tells what happened.
    kx::StatusLine& status = kx::Status();
    for (int tick = 0; tick < 1000 && status.tmrFlashStatusMessage.isActive(); ++tick) status.FlashStatusLine();
    EXPECT_FALSE(status.tmrFlashStatusMessage.isActive());
    EXPECT_EQ(StatusShown(), "No certificate was written.");
}

// Without the font metrics the certificate is drawn with, the user is told once, in English, what
// is missing and which package brings it.
TEST_F(AppCertificatesTest, CertificateWithoutFontMetricsSaysWhatIsMissingInOneBox)
{
    ConnectSelfTests(Device());
    // Support files whose font metrics folder is empty.
    QTemporaryDir assets;
    ASSERT_TRUE(QDir().mkpath(assets.filePath("Fonts")));
    const bool wasSet = qEnvironmentVariableIsSet("KX_ASSETS_DIR");
    const QByteArray saved = qgetenv("KX_ASSETS_DIR");
    qputenv("KX_ASSETS_DIR", assets.path().toUtf8());
    ClickDay(kDays.pass());
    const bool read = WaitReading(1);
    if (wasSet) qputenv("KX_ASSETS_DIR", saved);
    else qunsetenv("KX_ASSETS_DIR");
    ASSERT_TRUE(read);
    EXPECT_TRUE(certificates.isEmpty());
    ASSERT_EQ(Shown().size(), 1) << Shown().join('\n').toStdString();
    EXPECT_EQ(Shown()[0], "The certificate could not be written.\r\n\r\nThe font metrics the certificate is drawn with "
                          "(Helvetica.afm and Helvetica-Bold.afm) are missing from " +
                              assets.filePath("Fonts") +
                              ". They come with the Debian package python-matplotlib-data: install it (sudo apt-get "
                              "install python-matplotlib-data) and try again.");
    EXPECT_TRUE(CertFiles().isEmpty());
    EXPECT_EQ(statusHistory.last(), "No certificate was written.");
    ExpectFree();
}

TEST_F(AppCertificatesTest, LocatorDaysWithoutAPass)
{
    ConnectSelfTests(Device(), true);
    const QString notFound = "A pass was not found for that date. Certificate NOT retrieved.";
    struct Case {
        QDate day;
        QString message; // empty: none
        QString status;  // the status line after the reading
    };
    const Case cases[] = {
        {kDays.second(), "A Fail condition was recorded for that date. Certificate not retrieved.", notFound},
        {kDays.third(),
         "A pass was not recorded for that date but the last result was good. A new test needs to be performed "
         "before a certificate can be printed for that day.",
         notFound},
        {kDays.fourth(),
         "A 'BAD' status was recorded for that date. A new test needs to be performed before a certificate can be "
         "printed for that day.",
         notFound},
        {kDays.fifth(),
         "No test result was found for that day. Please choose another. NOTE: Data may be corrupted, contact support.",
         ""},
        {kDays.sixth(), "", notFound}, // the answer holds only the neighbouring days' records
        {kDays.empty(), "No test result was found for that day. Please choose another.", ""},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        services.prompter.shown.clear();
        ClickDay(c.day);
        ASSERT_TRUE(WaitReading(++n)) << D(c.day).toStdString();
        EXPECT_EQ(Shown(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << D(c.day).toStdString();
        EXPECT_EQ(statusHistory.last(), c.status) << D(c.day).toStdString();
        ExpectFree();
    }
    EXPECT_TRUE(certificates.isEmpty());
    EXPECT_TRUE(CertFiles().isEmpty());
}

TEST_F(AppCertificatesTest, TransmitterTestsAreListedAndEachChoiceMakesACertificate)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("qpdf");
    KX_REQUIRE_TOOL("pdftotext");
    ConnectSelfTests(Device("EVN", Kind::Transmitter), true);
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_EQ(Shown(), QStringList{"Tests found.\r\n\r\nChoose a time below the calendar..."});
    EXPECT_TRUE(certificates.isEmpty());
    QComboBox* times = W().cboTestTimes;
    ASSERT_EQ(times->count(), 3);
    EXPECT_EQ(QStringList({times->itemText(0), times->itemText(1), times->itemText(2)}),
              QStringList({"08:00:00", "10:15:30", "14:45:00"}));
    EXPECT_EQ(times->currentIndex(), -1);

    ChooseTime(1);
    ChooseTime(2);
    ASSERT_EQ(certificates.size(), 2);
    EXPECT_EQ(QFileInfo(certificates[0]).fileName(), CertName("System", kDays.pass(), "10:15:30"));
    EXPECT_EQ(QFileInfo(certificates[1]).fileName(), CertName("System", kDays.pass(), "14:45:00"));
    ExpectReadable(certificates[0], {"Model Number: EVN", "validation on 01/03/24 at 10:15:30",
                                     "certifies that this transmitter meets the performance"});
    ExpectFree();

    // A day with one pass: its certificate at once, the list shows it alone.
    ClickDay(kDays.second());
    ASSERT_TRUE(WaitReading(2));
    ASSERT_EQ(certificates.size(), 3);
    EXPECT_EQ(QFileInfo(certificates[2]).fileName(), CertName("System", kDays.second(), "11:11:11"));
    EXPECT_EQ(times->count(), 1);
    EXPECT_FALSE(times->isEnabled());

    // Failed tests only, and a day whose only pass is the neighbour's: nothing listed.
    for (const QDate& day : {kDays.third(), kDays.sixth()}) {
        ClickDay(day);
        ASSERT_TRUE(WaitReading(readings.size() + 1));
        EXPECT_EQ(times->count(), 0);
        EXPECT_EQ(statusHistory.last(), "A pass was not found for that date. Certificate NOT retrieved.");
    }
    EXPECT_EQ(certificates.size(), 3);
}

TEST_F(AppCertificatesTest, ServiceCentreMakesCalibrationCertificates)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("qpdf");
    KX_REQUIRE_TOOL("pdftotext");
    ASSERT_TRUE(QDir().mkpath(home.AppData()));
    ASSERT_TRUE(kx::test::WriteAll(home.AppData() + "/servicecentre.cfg",
                                   "Northern Cable Services\r\nUnit 7\r\nMill Lane\r\nFictonvale\r\n-\r\nZZ99 4AB\r\n"
                                   "England\r\n020 7946 0200\r\n020 7946 0201\r\nservice@ncs.example\r\n"
                                   "www.ncs.example\r\nhttps://www.ncs.example/\r\n"));
    StartProgram();
    Watch();
    ASSERT_TRUE(App().ServiceCentreMode);
    ConnectSelfTests(Device("BRQ2"));
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    ASSERT_EQ(certificates.size(), 1);
    EXPECT_EQ(QFileInfo(certificates[0]).fileName(), CertName("Calibration", kDays.pass(), "09:05:10"));
    ExpectReadable(certificates[0], {"Northern Cable Services", "Unit 7", "Mill Lane", "Fictonvale", "ZZ99 4AB", "England",
                                     "020 7946 0200", "service@ncs.example", "www.ncs.example",
                                     "Calibration Validation Certificate", "Model Number: BRQ2",
                                     "Serial Number: 00012345", "validation on 01/03/24."});
}

TEST_F(AppCertificatesTest, NoDataModelAsksWithItsOwnCommand)
{
    SimHost& dev = ConnectSelfTests(Device("ARQ4ND"));
    ClickDay(kDays.second());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_EQ(dev.Commands(), kxtest::Commands{"#ND29/02/24:29/02/24"});
}

// From the keyboard: the arrow keys move to a day, and Enter or Space on it asks for its tests as a
// click does.
TEST_F(AppCertificatesTest, DayChosenWithEnterOrSpaceAsksForItsTests)
{
    SimHost& dev = ConnectSelfTests(Device(), true);
    W().tabstrip->setCurrentIndex(frmMain::TabTransfer);
    W().MonthView1->setSelectedDate(kDays.pass());
    auto* days = W().MonthView1->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    const struct {
        Qt::Key key;
        QByteArray command;
    } cases[] = {{Qt::Key_Return, "#DD29/02/24:29/02/24"}, {Qt::Key_Space, "#DD28/02/24:28/02/24"}};
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        dev.ClearCommands();
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, c.key);
        ASSERT_TRUE(WaitReading(++n));
        EXPECT_EQ(dev.Commands(), kxtest::Commands{c.command});
        ExpectFree();
    }
}

// The closed time list from the keyboard and the wheel: moving through it writes nothing, and
// Enter or Return then writes the certificate of the time shown, once.
TEST_F(AppCertificatesTest, MovingThroughTheClosedTimeListWritesOnlyOnEnter)
{
    KX_REQUIRE_CORE_FONTS();
    ConnectSelfTests(Device("EVN", Kind::Transmitter));
    QComboBox* times = W().cboTestTimes;
    struct Step {
        Qt::Key key = Qt::Key_unknown;
        int wheel = 0; // a turn of the wheel (its angle) instead of a key
    };
    const Step down{Qt::Key_Down}, wheelDown{Qt::Key_unknown, -120}, wheelUp{Qt::Key_unknown, 120};
    const struct {
        const char* name;
        std::vector<Step> moves;
        QKeyCombination choose;
        int entry; // the time shown and written; -1: "Choose a time...", nothing to write
    } cases[] = {
        {"Down to the third", {down, down, down}, Qt::Key_Return, 2},
        {"Down, Down", {down, down}, Qt::Key_Return, 1},
        {"End, Up, keypad Enter", {{Qt::Key_End}, {Qt::Key_Up}}, Qt::KeypadModifier | Qt::Key_Enter, 1},
        {"Page Down twice, Home", {{Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_Home}}, Qt::Key_Return, 0},
        {"End, Page Up", {{Qt::Key_End}, {Qt::Key_PageUp}}, Qt::Key_Enter, 1},
        {"typing 1", {{Qt::Key_1}}, Qt::Key_Return, 1},
        {"the wheel", {wheelDown, wheelDown, wheelDown, wheelUp}, Qt::Key_Return, 1},
        {"nothing moved to", {}, Qt::Key_Return, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListTimesAgain();
        const qsizetype files = CertFiles().size(), written = certificates.size();
        for (const Step& step : c.moves) {
            if (step.wheel == 0) {
                QTest::keyClick(times, step.key);
                continue;
            }
            const QPointF at = times->rect().center();
            QWheelEvent turn(at, times->mapToGlobal(at), QPoint(), QPoint(0, step.wheel), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(times, &turn);
        }
        EXPECT_EQ(times->currentIndex(), c.entry);
        EXPECT_EQ(CertFiles().size(), files);
        EXPECT_EQ(certificates.size(), written);

        QTest::keyClick(times, c.choose.key(), c.choose.keyboardModifiers());
        ExpectWrittenFor(c.entry, files, written);
    }
}

// The open time list: opened from the keyboard, its arrow keys move and write nothing; Enter or
// Return on a time, wherever in the open list the key arrives, or a click on it writes its
// certificate once. Closing it without a choice writes none.
TEST_F(AppCertificatesTest, OpenTimeListWritesOnceForEnterOrAClick)
{
    KX_REQUIRE_CORE_FONTS();
    ConnectSelfTests(Device("EVN", Kind::Transmitter));
    QComboBox* times = W().cboTestTimes;
    QAbstractItemView* list = times->view();
    enum class At { List, Viewport, Window, Click };
    const QKeyCombination f4(Qt::Key_F4), altDown = Qt::AltModifier | Qt::Key_Down;
    const struct {
        const char* name;
        QKeyCombination open; // pressed on the closed list
        int downs;            // Down presses in the open list
        QKeyCombination end;  // pressed in the open list, unless it is clicked
        At at;
        int entry; // the time written; -1: none
    } cases[] = {
        {"F4, Down, Return", f4, 1, Qt::Key_Return, At::List, 1},
        {"Alt+Down, Down, Return on the entries", altDown, 1, Qt::Key_Return, At::Viewport, 1},
        {"F4, Down, Down, Enter on the entries", f4, 2, Qt::Key_Enter, At::Viewport, 2},
        {"Alt+Down, Return through the window", altDown, 0, Qt::Key_Return, At::Window, 0},
        {"F4, a click on the third", f4, 0, {}, At::Click, 2},
        {"Alt+Down, a click on the first", altDown, 1, {}, At::Click, 0},
        {"F4, Down, F4", f4, 1, f4, At::List, -1},
        {"Alt+Down, Down, Escape", altDown, 1, Qt::Key_Escape, At::List, -1},
        {"F4, Down, Alt+Down", f4, 1, altDown, At::List, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListTimesAgain();
        const qsizetype files = CertFiles().size(), written = certificates.size();
        QTest::keyClick(times, c.open.key(), c.open.keyboardModifiers());
        ASSERT_TRUE(list->isVisible());
        for (int i = 0; i < c.downs; ++i) QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(CertFiles().size(), files);
        EXPECT_EQ(certificates.size(), written);

        const Qt::Key key = c.end.key();
        const Qt::KeyboardModifiers mods = c.end.keyboardModifiers();
        switch (c.at) {
        case At::List: QTest::keyClick(list, key, mods); break;
        case At::Viewport: QTest::keyClick(list->viewport(), key, mods); break;
        case At::Window: Key(key, mods); break;
        case At::Click:
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(c.entry, 0)).center());
            break;
        }
        EXPECT_FALSE(list->isVisible());
        ExpectWrittenFor(c.entry, files, written);
    }
}

TEST_F(AppCertificatesTest, PowerDownMidAnswerEndsTheQuery)
{
    KX_REQUIRE_CORE_FONTS();
    SimConfig c = Device();
    c.stream.powerDownAt = 70; // inside the second record of the day
    SimHost& dev = ConnectSelfTests(c);
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(ends[0], SelfTestSession::EndReason::PowerDown);
    EXPECT_TRUE(Shown().contains("The device powered down before it finished sending its self-test results.\r\n\r\n"
                                 "No certificate was made. Please reconnect the device and choose the date again."))
        << Shown().join('\n').toStdString();
    EXPECT_TRUE(readings.empty());
    EXPECT_TRUE(CertFiles().isEmpty());
    ExpectDisconnectedWindow();
    EXPECT_EQ(statusHistory.last(), "The Locator has powered down. Any downloads may not have completed.");
    EXPECT_FALSE(program->Transfer().Handler().CapturingSelfTest());
    EXPECT_TRUE(Captures().isEmpty()) << Captures().join('|').toStdString();

    // Back on: the same device scanned again gives its certificate.
    dev.Configure([](SimConfig& cfg) { cfg.stream.powerDownAt = -1; });
    services.prompter.answers.push_back(kx::Answer::Yes);
    Scan();
    ASSERT_TRUE(WaitPhase(kxtest::Phase::Connected));
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_EQ(certificates.size(), 1);
    ExpectFree();
}

// A query that cannot go out (the main port closed under the window) says so in the words of a
// self-test, not a transfer's.
TEST_F(AppCertificatesTest, QueryThatCannotBeSentSaysSo)
{
    SimHost& dev = ConnectSelfTests(Device());
    Link().Ports().mainPort.Close();
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(ends[0], SelfTestSession::EndReason::NotSent);
    EXPECT_EQ(Shown(), QStringList{"The self-test query could not be sent to the device.\r\n\r\nNo certificate was "
                                   "made. Please reconnect the device and choose the date again."});
    EXPECT_EQ(statusHistory.last(), "Certificate NOT retrieved.");
    EXPECT_TRUE(dev.Commands().isEmpty());
    EXPECT_TRUE(readings.empty());
    ExpectFree();
}

TEST_F(AppCertificatesTest, AnswerThatCannotBeSavedEndsTheQuery)
{
    ConnectSelfTests(Device());
    ClickDay(kDays.pass());
    // Every write of the capture file fails: the disk is full.
    const QString capture = program->Transfer().Handler().SelfTestCapturePath();
    ASSERT_TRUE(kx::test::FillDiskUnder(App().DataPath));
    ASSERT_TRUE(WaitFor(
        [&] { return !Session().Capturing() && !program->Transfer().Handler().CapturingSelfTest(); }, 20000));
    EXPECT_TRUE(certificates.isEmpty());
    EXPECT_TRUE(readings.empty());
    EXPECT_EQ(statusHistory.last(), "Certificate NOT retrieved.");
    // The user is told the answer could not be saved, and why.
    EXPECT_EQ(Shown(), QStringList{"The self-test results could not be written to the file '" + capture +
                                   "': the disk is full. Free some space and try again. The results are incomplete, "
                                   "so no certificate is made from them."});
    ExpectFree();
}

TEST_F(AppCertificatesTest, AnswerWithoutEndMarkTimesOutAndFreesTheLink)
{
    program->Transfer().Handler().SetInactivityTimeout(300);
    SimConfig c = Device();
    c.stream.stopAt = 70;
    SimHost& dev = ConnectSelfTests(c);
    const std::vector<bool> before = TransferControls();
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(ends[0], SelfTestSession::EndReason::TimedOut);
    EXPECT_EQ(Shown(), QStringList{"The device did not finish sending its self-test results.\r\n\r\nNo certificate "
                                   "was made. Please choose the date again."});
    EXPECT_EQ(TransferControls(), before);
    ExpectFree();

    // A transfer now is not refused.
    dev.Configure([](SimConfig& cfg) { cfg.stream.stopAt = -1; });
    W().dtpStart->setDate(kDays.fourth());
    W().dtpEnd->setDate(kDays.pass());
    QTest::mouseClick(W().lblDownloadByDate, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !transfers.empty(); }, 20000));
    EXPECT_EQ(transfers[0].outcome, kx::TransferOutcome::Complete);
}

TEST_F(AppCertificatesTest, UnpluggedMidAnswerEndsTheQuery)
{
    SimConfig c = Device();
    c.stream.unplugAt = 70;
    SimHost& dev = ConnectSelfTests(c);
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_EQ(ends[0], SelfTestSession::EndReason::DeviceGone);
    // One box: the lost device's, saying what became of the query.
    QTest::qWait(50);
    EXPECT_EQ(Shown(), QStringList{"The connection to the Locator on port " + dev.Path() +
                                   " was lost.\r\n\r\nThe device had not finished sending its self-test results, so "
                                   "no certificate was made.\r\n\r\nPlease reconnect it and click Scan."});
    EXPECT_TRUE(OwnEnabled(W().MonthView1)); // on a tab the disconnect has disabled
    EXPECT_FALSE(program->Transfer().Handler().CapturingSelfTest());
    EXPECT_TRUE(Captures().isEmpty()) << Captures().join('|').toStdString();
    EXPECT_EQ(Link().CurrentPhase(), kxtest::Phase::Idle);
}

// The passed tests in the time list are the device's that answered them: a disconnect, a lost
// device and opening a file (which disconnects) empty and disable the list, and the device
// connected next has none of them to choose.
TEST_F(AppCertificatesTest, TestTimesGoWithTheDevice)
{
    enum class Way { Disconnect, Unplug, Open };
    const QString stored = QDir(App().DataPath).filePath("Stored.kdf");
    ASSERT_TRUE(kx::test::WriteAll(stored, "Ann,ARQ4,00000001\r\n" + kx::sim::LocatorRecordAt(pcNow, 'P') +
                                               "\r\n\x1A\r\n"));
    for (Way way : {Way::Disconnect, Way::Unplug, Way::Open}) {
        SCOPED_TRACE(int(way));
        candidates.clear();
        SimHost& dev = ConnectSelfTests(Device("EVN", Kind::Transmitter));
        ClickDay(kDays.pass());
        ASSERT_TRUE(WaitReading(readings.size() + 1));
        QComboBox* times = W().cboTestTimes;
        ASSERT_EQ(times->count(), 3);
        ASSERT_TRUE(times->isEnabled());

        switch (way) {
        case Way::Disconnect:
            services.prompter.answers = {kx::Answer::Yes};
            Click(W().lblDisconnect);
            break;
        case Way::Unplug:
            dev.Unplug();
            ASSERT_TRUE(WaitFor([&] { return Link().CurrentPhase() == Phase::Idle; }));
            break;
        case Way::Open:
            services.dialogs.answers = {stored};
            Click(W().lblOpenExistingFile);
            ASSERT_TRUE(program->Transfer().DataView());
            program->Transfer().DataView()->close();
            break;
        }
        EXPECT_EQ(times->count(), 0);
        EXPECT_FALSE(OwnEnabled(times)); // itself, not only through its disabled tab
        EXPECT_EQ(times->currentIndex(), -1); // "Choose a time..."
        EXPECT_TRUE(Session().ListedTests().empty());

        // A new connection: still nothing to choose, and an old choice makes no certificate.
        candidates.clear();
        SimConfig next = Device("EVN", Kind::Transmitter);
        next.serial = "00067890";
        ConnectSelfTests(next);
        EXPECT_EQ(times->count(), 0);
        EXPECT_FALSE(times->isEnabled());
        emit times->activated(0);
        EXPECT_TRUE(certificates.isEmpty());
        EXPECT_TRUE(CertFiles().isEmpty());
        NextRow();
    }
}

// A service centre takes devices one after another and opens files of each between them (one named
// on the command line, one by Open, both by View Current while the other device is connected):
// every transfer, certificate and setting names the device connected and goes to it.
TEST_F(AppCertificatesTest, DeviceAfterDeviceWithFilesOfEachBetween)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("pdftotext");
    const QDate from = kDays.empty(), to = kDays.pass();
    const QByteArray dd = ("#DD" + D(from) + ":" + D(to)).toLatin1();

    SimConfig txConfig = Device("EVN", Kind::Transmitter);
    txConfig.serial = "22222222";
    txConfig.user = "Charlie";
    SimConfig locConfig = Device("BRQ4");
    locConfig.serial = "55555555";
    locConfig.user = "Bravo";

    // The transmitter's earlier file, named on the command line at start-up: no device yet, so
    // the window shows the file's identity.
    const QString txFile = home.Path() + "/earlier/T- 22222222 EVN Charlie.kdf";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(txFile).absolutePath()));
    QByteArray txBytes = "T,Charlie,EVN,22222222\r\n";
    for (const QByteArray& r : kx::sim::SelfTestRecords(Kind::Transmitter, kDays.anchor)) txBytes += r + "\r\n";
    ASSERT_TRUE(kx::test::WriteAll(txFile, txBytes + "\x1A\r\n"));
    StartProgram("\"" + txFile + "\"");
    Watch();
    ASSERT_TRUE(program->Transfer().DataView());
    program->Transfer().DataView()->close();
    EXPECT_EQ(W().lblSerialNo->text(), "22222222");

    auto expectFields = [&](const SimConfig& c) {
        EXPECT_EQ(W().lblModel->text(), QString::fromLatin1(c.model));
        EXPECT_EQ(W().lblSerialNo->text(), QString::fromLatin1(c.serial));
        EXPECT_EQ(W().txtUser->text().trimmed(), QString::fromLatin1(c.user));
        EXPECT_EQ(Link().State().kind == kx::DeviceKind::Transmitter, c.kind == Kind::Transmitter);
    };
    auto viewCurrent = [&](const char* viewName) {
        Click(W().lblAnalyse);
        ASSERT_TRUE(program->Transfer().DataView());
        EXPECT_EQ(program->Transfer().DataView()->objectName(), viewName);
        program->Transfer().DataView()->close();
    };
    auto transfer = [&](size_t n) {
        W().dtpStart->setDate(from);
        W().dtpEnd->setDate(to);
        Click(W().lblDownloadByDate);
        EXPECT_TRUE(WaitFor([&] { return transfers.size() >= n; }, 60000));
        if (program->Transfer().DataView()) program->Transfer().DataView()->close();
        return transfers.size() >= n ? transfers[n - 1] : kx::TransferEnd{};
    };
    auto setUser = [&](SimHost& dev, const QString& name) {
        W().tabstrip->setCurrentIndex(frmMain::TabDeviceConfig);
        TypeUser(name);
        Click(W().lblSetUser);
        const QByteArray sent = "#FT" + name.toLatin1().leftJustified(32, ' ');
        EXPECT_TRUE(WaitFor([&] { return dev.Commands().contains(sent); }));
    };

    // The locator. View Current shows the transmitter's file and leaves the locator's fields.
    SimHost& locator = ConnectSelfTests(locConfig);
    expectFields(locConfig);
    viewCurrent("frmViewDataTx");
    expectFields(locConfig);

    // Its transfer is named after it and holds its identity and locator records.
    const kx::TransferEnd locEnd = transfer(1);
    ASSERT_EQ(locEnd.outcome, kx::TransferOutcome::Complete);
    EXPECT_TRUE(QFileInfo(locEnd.dataFilePath).fileName().startsWith("55555555 BRQ4 Bravo [From "))
        << locEnd.dataFilePath.toStdString();
    EXPECT_TRUE(kx::test::ReadAll(locEnd.dataFilePath).startsWith("Bravo,BRQ4,55555555\r\n"));
    EXPECT_TRUE(locator.Commands().contains(dd));
    expectFields(locConfig);

    // Its certificate, asked of it.
    viewCurrent("frmViewData");
    locator.ClearCommands();
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(1));
    EXPECT_EQ(locator.Commands(), kxtest::Commands{"#DD" + D(kDays.pass()).toLatin1() + ":" + D(kDays.pass()).toLatin1()});
    ASSERT_EQ(certificates.size(), 1);
    EXPECT_TRUE(QFileInfo(certificates[0]).fileName().startsWith("55555555 System Validation Cert [For 01-03-24 09-05-10]"))
        << certificates[0].toStdString();
    ExpectReadable(certificates[0], {"Model Number: BRQ4", "Serial Number: 55555555", "User Name: Bravo",
                                     "certifies that this locator meets"});

    // Its settings.
    Click(W().lblSetDate);
    EXPECT_TRUE(WaitFor([&] { return locator.Commands().contains("#DS05/03/24"); }));
    setUser(locator, "Bravo Two");
    EXPECT_TRUE(LogText().contains("Date was set to: 05/03/24 Serial Number: 55555555"));

    // The locator's file opened: the locator is disconnected and the file's identity shown.
    services.dialogs.answers = {locEnd.dataFilePath};
    Click(W().lblOpenExistingFile);
    EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
    EXPECT_EQ(W().lblSerialNo->text(), "55555555");
    ASSERT_TRUE(program->Transfer().DataView());
    program->Transfer().DataView()->close();

    // The transmitter. View Current shows the locator's file and leaves the transmitter's fields.
    candidates.clear();
    locator.ClearCommands();
    SimHost& tx = ConnectSelfTests(txConfig);
    expectFields(txConfig);
    viewCurrent("frmViewData");
    expectFields(txConfig);

    const kx::TransferEnd txEnd = transfer(2);
    ASSERT_EQ(txEnd.outcome, kx::TransferOutcome::Complete);
    EXPECT_TRUE(QFileInfo(txEnd.dataFilePath).fileName().startsWith("T- 22222222 EVN Charlie [From "))
        << txEnd.dataFilePath.toStdString();
    EXPECT_TRUE(kx::test::ReadAll(txEnd.dataFilePath).startsWith("T,Charlie,EVN,22222222\r\n"));
    EXPECT_TRUE(tx.Commands().contains(dd));
    expectFields(txConfig);

    viewCurrent("frmViewDataTx");
    ClickDay(kDays.pass());
    ASSERT_TRUE(WaitReading(2));
    ASSERT_EQ(W().cboTestTimes->count(), 3);
    ChooseTime(1);
    ASSERT_EQ(certificates.size(), 2);
    EXPECT_TRUE(QFileInfo(certificates[1]).fileName().startsWith("22222222 System Validation Cert [For 01-03-24 10-15-30]"))
        << certificates[1].toStdString();
    ExpectReadable(certificates[1], {"Model Number: EVN", "Serial Number: 22222222", "User Name: Charlie",
                                     "certifies that this transmitter meets"});

    Click(W().lblSetTime);
    EXPECT_TRUE(WaitFor([&] { return tx.Commands().contains("#TS12:00:30"); }));
    setUser(tx, "Charlie Two");
    EXPECT_TRUE(LogText().contains("Time was set to: 12:00:30 Serial Number: 22222222"));
    // Nothing went to the locator, which is no longer connected.
    EXPECT_TRUE(locator.Commands().isEmpty());

    // Disconnected, the transmitter is called by its kind's word, and its tests are gone.
    services.prompter.shown.clear();
    services.prompter.answers = {kx::Answer::Yes};
    Click(W().lblDisconnect);
    EXPECT_EQ(Shown().last(), "You may now disconnect the Transmitter from the USB port");
    EXPECT_EQ(W().cboTestTimes->count(), 0);
    EXPECT_FALSE(OwnEnabled(W().cboTestTimes));
}

} // namespace
