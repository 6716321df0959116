// End to end on the real main window: transfers from simulated devices into data files, opening
// stored files, and the engineering tools window reached through the window's hot keys.
#include "app_link/AppEndToEnd.h"

#include "app/MainTransfer.h"
#include "common/Files.h"
#include "common/FullDisk.h"
#include "datafile/OpenDataFile.h"
#include "link/ReceiveHandler.h"
#include "link/frmTools.h"
#include "Records.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <optional>

using kx::Answer;
using kx::App;
using kx::frmMain;
using kx::TransferEnd;
using kx::TransferOutcome;
using kx::test::ReadAll;
using kx::test::WriteAll;
using namespace kxtest;

namespace {

using Records = std::vector<QByteArray>;

// The records as the device streams them, without the end mark.
QByteArray Stream(const Records& records)
{
    QByteArray out;
    for (const QByteArray& r : records) out += r + "\r\n";
    return out;
}

// A data file as a transfer writes it: the identity line, the records dated from the From date on
// (every record when from is invalid), the end mark.
QByteArray ExpectedDataFile(const QByteArray& identity, const Records& records, const QDate& from = {})
{
    QByteArray out = identity + "\r\n";
    for (const QByteArray& r : records)
        if (!from.isValid() || kx::sim::RecordDate(r) >= from) out += r + "\r\n";
    return out + "\x1A\r\n";
}

QByteArray DdCommand(const QDate& from, const QDate& to)
{
    return ("#DD" + from.toString("dd/MM/yy") + ":" + to.toString("dd/MM/yy")).toLatin1();
}

class AppTransferTest : public kxtest::AppEndToEndTest {
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        kx::frmTools::longPauseMs = 1;
        kx::frmTools::shortPauseMs = 1;
        WatchTransfers();
    }

    // After every start of the program.
    void WatchTransfers()
    {
        QObject::connect(&Handler(), &kx::ReceiveHandler::finished, &Handler(),
                         [this](const TransferEnd& e) { ends.push_back(e); });
        // Whether the transfer controls were held at each block that arrived.
        QObject::connect(&Handler(), &kx::ReceiveHandler::progress, &Handler(), [this](int) {
            if (Handler().state() == kx::ReceiveHandler::State::Active) heldAtEveryBlock &= ControlsHeld();
        });
    }

    kx::ReceiveHandler& Handler() { return program->Transfer().Handler(); }

    bool ControlsHeld()
    {
        const QTabWidget* t = W().tabstrip;
        return !W().lblDownloadByDate->isEnabled() && !t->isTabEnabled(frmMain::TabConnect) &&
               !t->isTabEnabled(frmMain::TabAnalyse) && !t->isTabEnabled(frmMain::TabDeviceConfig);
    }
    bool ControlsReleased(bool connected)
    {
        const QTabWidget* t = W().tabstrip;
        return t->isTabEnabled(frmMain::TabConnect) && t->isTabEnabled(frmMain::TabAnalyse) &&
               t->isTabEnabled(frmMain::TabDeviceConfig) == connected &&
               OwnEnabled(W().lblDownloadByDate) == connected;
    }
    std::vector<bool> AnalyseButtons()
    {
        return {OwnEnabled(W().lblAnalyse), OwnEnabled(W().lblExportCSV), OwnEnabled(W().lblExportKML)};
    }
    // The same once the data view open now has read its file: a locator view holds the KML export
    // off while it reads.
    std::vector<bool> AnalyseButtonsOnceRead()
    {
        const QPointer<kx::frmViewBase> view = program->Transfer().DataView();
        if (view) {
            EXPECT_TRUE(WaitFor([&view] { return !view || view->Ready(); }, 30000));
        }
        return AnalyseButtons();
    }

    // The user picks the range on the "Transfer" tab and clicks "Start Transfer".
    void Transfer(const QDate& from, const QDate& to)
    {
        W().dtpStart->setDate(from);
        W().dtpEnd->setDate(to);
        Click(W().lblDownloadByDate);
    }
    // Waits for the n-th transfer to end.
    bool WaitEnd(size_t n = 1)
    {
        return WaitFor([&] { return ends.size() >= n; }, 60000);
    }
    // Until the window has counted this many characters of the stream, the identity line not
    // included (under the progress bar's maximum).
    bool WaitReceived(qsizetype count)
    {
        const qsizetype identity = QByteArray("Kestrix Test,ARQ4,00012345\r\n").size();
        return WaitFor([&] { return W().ProgressBar1->value() >= identity + count; });
    }

    QString DataFileName(const SimConfig& c, const QDate& from, const QDate& to, const QString& prefix = {}) const
    {
        return prefix + c.serial + " " + c.model + " " + c.user + " [From " + from.toString("dd-MM-yy") + " to " +
               to.toString("dd-MM-yy") + "] [" + pcNow.toString("ddMMyyyyhhmmss") + "]";
    }
    QStringList DataFolderFiles() const { return QDir(App().DataPath).entryList(QDir::Files | QDir::Hidden); }
    // Where the last transfer's stream was kept when its data file could not be written: its own
    // temporary file under a name that says so.
    QString UnsavedFile()
    {
        const QString temp = Handler().Target().tempPath;
        EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("~tmp-")) << temp.toStdString();
        return App().DataPath + "/~tmp-unsaved-" + QFileInfo(temp).fileName().mid(5);
    }

    // A stored data file written by the test.
    QString StoreFile(const QString& path, const QByteArray& identity, const Records& records)
    {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        EXPECT_TRUE(WriteAll(path, ExpectedDataFile(identity, records)));
        return path;
    }

    // A stream that stops after cut bytes, in the middle of a record, and what arrived of it.
    struct Partial {
        Records records = kx::sim::GenerateLocatorRecords(400, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        qint64 cut = 250 * 59 + 20;
        QByteArray arrived() const { return Stream(records).left(cut); }
    };
    SimHost& ConnectPartial(const Partial& p)
    {
        SimConfig c = Device();
        c.records = p.records;
        c.stream.stopAt = p.cut;
        return Connect(c);
    }
    // An incomplete data file: the comment that says why, the identity line, what arrived (a cut
    // record included, with a line end), the end mark.
    void ExpectIncompleteFile(const TransferEnd& end, const QString& why, const Partial& p)
    {
        EXPECT_TRUE(end.incomplete);
        EXPECT_TRUE(end.dataFilePath.endsWith(" [Incomplete].kdf")) << end.dataFilePath.toStdString();
        EXPECT_EQ(QFileInfo(end.dataFilePath).fileName(), kx::CurrentDataFileName());
        // The record cut off by the interruption is kept as a comment line, its bytes intact.
        const QByteArray arrived = p.arrived();
        const qsizetype whole = arrived.lastIndexOf("\r\n") + 2;
        EXPECT_EQ(ReadAll(end.dataFilePath), "// Incomplete transfer: " + why.toLatin1() +
                                                 "\r\nKestrix Test,ARQ4,00012345\r\n" + arrived.left(whole) +
                                                 "// Cut off record: " + arrived.mid(whole) + "\r\n\x1A\r\n");
        EXPECT_FALSE(QFileInfo::exists(App().TempFilePath));
    }
    QString SavedText(const TransferEnd& end) const
    {
        return "The data received so far has been saved in the file '" + end.dataFilePath + "', marked as incomplete.";
    }

    std::vector<TransferEnd> ends;
    bool heldAtEveryBlock = true;
};

TEST_F(AppTransferTest, LocatorTransferArrivesByteExact)
{
    const Records records = kx::sim::GenerateLocatorRecords(130000, QDateTime(QDate(2024, 1, 20), QTime(8, 0)), 7);
    SimConfig c = Device();
    c.records = records;
    c.stream.ignoreRange = true; // the device sends everything: the data file keeps the From date on
    c.stream.chunkMin = 1;
    c.stream.chunkMax = 4096;
    SimHost& dev = Connect(c);
    dev.ClearCommands();
    const QDate from = kx::sim::RecordDate(records[15000]);
    const QDate to = kx::sim::RecordDate(records[100000]);
    ASSERT_LT(from, to);
    ASSERT_LT(to, kx::sim::RecordDate(records.back()));

    Transfer(from, to);
    EXPECT_TRUE(ControlsHeld());
    EXPECT_TRUE(kx::Status().tmrDLStatusFlash.isActive());
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(heldAtEveryBlock);

    EXPECT_EQ(dev.Commands(), kxtest::Commands{DdCommand(from, to)});
    const TransferEnd& end = ends[0];
    EXPECT_EQ(end.outcome, TransferOutcome::Complete);
    const QString name = DataFileName(c, from, to) + ".kdf";
    EXPECT_EQ(end.dataFilePath, App().DataPath + "/" + name);
    EXPECT_TRUE(App().DataPath.startsWith(home.Documents() + "/")) << App().DataPath.toStdString();
    const QByteArray expected = ExpectedDataFile("Kestrix Test,ARQ4,00012345", records, from);
    EXPECT_GE(expected.count('\n'), 100000);
    const QByteArray written = ReadAll(end.dataFilePath);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the data file differs from the records sent";
    EXPECT_EQ(DataFolderFiles(), QStringList{name}); // the temporary file is gone

    frmMain& w = W();
    EXPECT_TRUE(ControlsReleased(true));
    EXPECT_EQ(w.tabstrip->currentIndex(), frmMain::TabAnalyse);
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    // The whole path: the data folder need not be the program's own.
    EXPECT_EQ(StatusShown(), "File '" + end.dataFilePath + "' successfully opened");
    EXPECT_TRUE(statusHistory.contains("File download complete"));
    EXPECT_FALSE(kx::Status().tmrDLStatusFlash.isActive());
    EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->maximum());
    // The live monitor shows the last block's end mark as a blank, not as whatever symbol a font
    // draws for character 26.
    EXPECT_TRUE(w.lblMonitor->text().endsWith(' ')) << w.lblMonitor->text().right(20).toStdString();
    EXPECT_FALSE(w.lblMonitor->text().contains(QChar(0x1A)));
    EXPECT_EQ(w.lblModel->text(), "ARQ4");
    EXPECT_EQ(w.lblSerialNo->text(), "00012345");
    EXPECT_EQ(w.txtUser->text(), "Kestrix Test");
    EXPECT_EQ(w.lblUserChars->text(), "- 20 -");
    EXPECT_TRUE(Shown().size() == 1) << Shown().join("|").toStdString(); // only the Scan's question
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());

    // A second transfer runs as well.
    dev.Configure([](SimConfig& cfg) { cfg.stream.ignoreRange = false; });
    Transfer(from, from);
    ASSERT_TRUE(WaitEnd(2));
    EXPECT_EQ(ends[1].outcome, TransferOutcome::Complete);
    EXPECT_EQ(DataFolderFiles().size(), 2);
}

// A range without records writes no file: the status says there was no data, and View Current
// and the exports stay as they were, for the data file that is still the current one. A range
// with records transfers as ever, before and after.
TEST_F(AppTransferTest, RangeWithoutRecordsWritesNothingAndLeavesTheButtons)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(50, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    Connect(c);
    const QDate emptyFrom(2024, 1, 10), emptyTo(2024, 1, 12); // before every record
    const QString noData = "There was no data to download for this date range.";

    // No data file yet: View Current and the CSV export are off, and stay as they are.
    const std::vector<bool> before = AnalyseButtons();
    ASSERT_FALSE(before[0] || before[1]);
    services.prompter.shown.clear();
    statusHistory.clear();
    Transfer(emptyFrom, emptyTo);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(ends[0].outcome, TransferOutcome::NoData);
    EXPECT_EQ(StatusShown(), noData);
    EXPECT_FALSE(statusHistory.contains("File download complete"));
    EXPECT_EQ(Shown(), QStringList{noData});
    EXPECT_EQ(AnalyseButtons(), before);
    EXPECT_TRUE(DataFolderFiles().isEmpty());
    EXPECT_TRUE(ControlsReleased(true));
    EXPECT_FALSE(program->Transfer().DataView());

    // A range with records.
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd(2));
    ASSERT_EQ(ends[1].outcome, TransferOutcome::Complete);
    const QString written = ends[1].dataFilePath;
    EXPECT_TRUE(ReadAll(written) == ExpectedDataFile("Kestrix Test,ARQ4,00012345", c.records));
    EXPECT_EQ(kx::CurrentDataFilePath(), written);
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));

    // The empty range again: the buttons stay on, for the file that stays current.
    services.prompter.shown.clear();
    Transfer(emptyFrom, emptyTo);
    ASSERT_TRUE(WaitEnd(3));
    EXPECT_EQ(ends[2].outcome, TransferOutcome::NoData);
    EXPECT_EQ(StatusShown(), noData);
    EXPECT_EQ(Shown(), QStringList{noData});
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(kx::CurrentDataFilePath(), written);
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(written).fileName()});
    Click(W().lblAnalyse);
    EXPECT_EQ(StatusShown(), "File '" + QFileInfo(written).fileName() + "' successfully opened");
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->FilePath(), written);
}

// A device that sends every record it holds, all of them dated before the From date, ends the
// transfer exactly as one that sends none: nothing is written, nothing enabled, no data view.
TEST_F(AppTransferTest, RecordsAllBeforeTheFromDateEndLikeAnEmptyRange)
{
    const QString noData = "There was no data to download for this date range.";
    struct Case {
        const char* name;
        bool sendsEverything; // the device ignores the range asked for
    } cases[] = {{"no record in the range", false}, {"every record before the From date", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NextRow();
        ends.clear();
        SimConfig c = Device();
        c.records = kx::sim::GenerateLocatorRecords(50, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
        c.stream.ignoreRange = k.sendsEverything;
        Connect(c);
        services.prompter.shown.clear();
        statusHistory.clear();
        Transfer(QDate(2024, 4, 10), QDate(2024, 4, 12)); // after every record
        ASSERT_TRUE(WaitEnd());
        EXPECT_EQ(ends[0].outcome, TransferOutcome::NoData);
        EXPECT_EQ(StatusShown(), noData);
        EXPECT_FALSE(statusHistory.contains("File download complete"));
        EXPECT_EQ(Shown(), QStringList{noData});
        EXPECT_TRUE(DataFolderFiles().isEmpty()) << DataFolderFiles().join(", ").toStdString();
        EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{false, false, false}));
        EXPECT_FALSE(OwnEnabled(W().lblGPSPlotter));
        EXPECT_FALSE(program->Transfer().DataView());
        EXPECT_TRUE(kx::CurrentDataFilePath().isEmpty());
        EXPECT_TRUE(ControlsReleased(true));
    }
}

// The stream ends at its end mark: an "ABORT" the device sends after it, in the same read, does
// not make the complete transfer an aborted one.
TEST_F(AppTransferTest, AbortAfterTheEndMarkIsNoAbort)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(20, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    c.stream.afterEnd = "ABORT";
    c.stream.chunkMin = c.stream.chunkMax = 65536; // the whole stream in one write
    Connect(c);
    services.prompter.shown.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_FALSE(ends[0].incomplete);
    EXPECT_TRUE(ReadAll(ends[0].dataFilePath) == ExpectedDataFile("Kestrix Test,ARQ4,00012345", c.records));
    EXPECT_EQ(StatusShown(), "File '" + ends[0].dataFilePath + "' successfully opened");
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();
    EXPECT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
}

// DTR stays low from the start of the request until its last character is out, even when
// something arrives meanwhile; it is up again once the request is out.
TEST_F(AppTransferTest, DtrRisesOnlyOnceTheRequestIsOut)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(50, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    SimHost& dev = Connect(c);
    kx::SerialPort& port = Link().Ports().mainPort;
    EXPECT_TRUE(port.Dtr());
    Link().Ports().timings.mainCharStepMs = 40; // the 20 characters take most of a second
    const QByteArray request = DdCommand(QDate(2024, 3, 1), QDate(2024, 3, 5));
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    EXPECT_FALSE(port.Dtr());
    QTest::qWait(120);
    // The device sends while the request is still going out.
    dev.Call([](kx::sim::DeviceSim& d) { d.Send("\r\n"); });
    ASSERT_TRUE(WaitFor([&] { return W().ProgressBar1->value() > 0; }));
    EXPECT_FALSE(dev.Commands().contains(request));
    EXPECT_FALSE(port.Dtr()) << "raised after a block while the request was still going out";
    QTest::qWait(60);
    EXPECT_FALSE(port.Dtr());
    ASSERT_TRUE(WaitFor([&] { return port.Dtr(); }));
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(dev.Commands().contains(request));
    EXPECT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_TRUE(port.Dtr());
}

// The user name box holds only what the device stores (Latin-1); the name sent to the device,
// written into the data file's identity line and used in its name is one and the same text.
TEST_F(AppTransferTest, UserNameIsTheSameTextEverywhere)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(20, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    SimHost& dev = Connect(c);
    dev.ClearCommands();
    W().tabstrip->setCurrentIndex(frmMain::TabDeviceConfig);
    W().txtUser->clear();
    W().txtUser->insert(QString::fromUtf8(" Zoë Ω Ünal€ ")); // pasted
    const QString name = QString::fromUtf8("Zoë  Ünal");
    EXPECT_EQ(W().txtUser->text(), " " + name + " ");
    Click(W().lblSetUser);
    const QByteArray sent = "#FT" + name.toLatin1().leftJustified(32, ' ');
    ASSERT_TRUE(WaitFor([&] { return dev.Commands().contains(sent); })) << dev.Commands().value(0).toStdString();

    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(ends[0].outcome, TransferOutcome::Complete);
    const QByteArray file = ReadAll(ends[0].dataFilePath);
    EXPECT_TRUE(file.startsWith(name.toLatin1() + ",ARQ4,00012345\r\n")) << file.left(40).toStdString();
    EXPECT_TRUE(QFileInfo(ends[0].dataFilePath).fileName().startsWith("00012345 ARQ4 " + name + " [From "))
        << ends[0].dataFilePath.toStdString();
}

// A comma in a device's serial number or model would shift the fields of the identity line and
// leave the data file unreadable: it is written as ";" and logged. A comma in the user name stays,
// as the reader keeps it.
TEST_F(AppTransferTest, CommaInSerialOrModelLeavesTheFileReadable)
{
    struct Case {
        QByteArray user, model, serial;
        QByteArray identity;
    } cases[] = {
        {"Crew 7", "ARQ4", "x,EVN,1", "Crew 7,ARQ4,x;EVN;1"},
        {"Crew 7", "ARQ4", "12,34", "Crew 7,ARQ4,12;34"},
        {"Crew, 7", "AR,Q4", "00012345", "Crew, 7,AR;Q4,00012345"},
    };
    const Records records = kx::sim::GenerateLocatorRecords(20, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity.toStdString());
        SimConfig cfg = Device(c.model);
        cfg.user = c.user;
        cfg.serial = c.serial;
        cfg.records = records;
        Connect(cfg);
        Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
        ASSERT_TRUE(WaitEnd(++n));
        const TransferEnd& end = ends.back();
        ASSERT_EQ(end.outcome, TransferOutcome::Complete);
        EXPECT_EQ(ReadAll(end.dataFilePath), ExpectedDataFile(c.identity, records));

        // The file opens again with the device's identity and its records.
        const kx::OpenFileResult opened = kx::OpenDataFile({end.dataFilePath, App().DataPath});
        ASSERT_EQ(opened.outcome, kx::OpenFileResult::Outcome::Opened);
        EXPECT_TRUE(opened.header.readable);
        EXPECT_EQ(opened.header.kind, kx::DeviceKind::Locator);
        EXPECT_EQ(opened.header.user, QString(c.user));
        EXPECT_EQ(opened.header.model, QString(c.model).replace(',', ';'));
        EXPECT_EQ(opened.header.serialNo, QString(c.serial).replace(',', ';'));
        const QString what = c.serial.contains(',') ? "serial number \"" + c.serial + "\"" : "model \"" + c.model + "\"";
        EXPECT_TRUE(LogText().contains("The device's " + what + " holds a comma")) << LogText().toStdString();
        NextRow();
    }
}

TEST_F(AppTransferTest, TransmitterAndGeneratorTransfersKeepEveryLine)
{
    struct Case {
        Kind kind;
        QByteArray model;
        QByteArray identity;
        QString prefix;
        QString word; // the kind's word in messages, after a transfer as before it
    };
    const Case cases[] = {{Kind::Transmitter, "EVN", "T,Kestrix Test,EVN,00012345", "T- ", "Transmitter"},
                          {Kind::SignalGenerator, "TKW", "G,Kestrix Test,TKW,00012345", "G - ", "TKW"}};
    const Records records = kx::sim::GenerateTransmitterRecords(6000, QDateTime(QDate(2024, 2, 1), QTime(8, 0)), 3);
    const QDate from = kx::sim::RecordDate(records[1000]), to = kx::sim::RecordDate(records[5000]);
    Records inRange;
    for (const QByteArray& r : records)
        if (kx::sim::RecordDate(r) >= from && kx::sim::RecordDate(r) <= to) inRange.push_back(r);
    ASSERT_GT(inRange.size(), 3000u);

    for (const Case& k : cases) {
        SCOPED_TRACE(k.model.toStdString());
        ends.clear();
        SimConfig c = Device(k.model, k.kind);
        c.records = records;
        c.stream.afterEnd = "\r\n"; // whatever follows the end mark is not stored
        Connect(c);
        Transfer(from, to);
        ASSERT_TRUE(WaitEnd());
        EXPECT_TRUE(heldAtEveryBlock);
        EXPECT_EQ(ends[0].outcome, TransferOutcome::Complete);
        EXPECT_EQ(QFileInfo(ends[0].dataFilePath).fileName(), DataFileName(c, from, to, k.prefix) + ".kdf");
        EXPECT_TRUE(ReadAll(ends[0].dataFilePath) == ExpectedDataFile(k.identity, inRange));
        EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{true, true, false})); // no KML for these
        EXPECT_TRUE(ControlsReleased(true));
        EXPECT_EQ(W().lblModel->text(), k.model);
        services.prompter.answers = {Answer::Yes};
        Click(W().lblDisconnect);
        EXPECT_EQ(Shown().last(), "You may now disconnect the " + k.word + " from the USB port");
        NextRow();
    }
}

TEST_F(AppTransferTest, UnplugMidTransferKeepsWhatArrived)
{
    const Partial p;
    SimHost& dev = ConnectPartial(p);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitReceived(p.cut));
    dev.Unplug();
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(WaitFor([&] { return Shown().size() >= 2; }));
    QTest::qWait(50);

    const TransferEnd& end = ends[0];
    EXPECT_EQ(end.outcome, TransferOutcome::PortGone);
    ExpectIncompleteFile(end, "the connection to the device ended.", p);
    // One message (after the accept question), naming the file that holds what arrived.
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown()[1], "The connection to the Locator on port " + dev.Path() +
                              " was lost.\r\n\r\nThe transfer did not finish.\r\n\r\n" + SavedText(end) +
                              "\r\n\r\nPlease reconnect it and click Scan.");
    EXPECT_EQ(StatusShown(), "File download stopped. Incomplete data written to file");
    ExpectDisconnectedWindow();
    EXPECT_TRUE(ControlsReleased(false));
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    // Still on the tab where the transfer ran, though the lost device has disabled it.
    EXPECT_EQ(W().tabstrip->currentIndex(), frmMain::TabTransfer);

    // The window is usable: the kept file can be viewed, and Scan finds the device plugged in again.
    Click(W().lblAnalyse);
    EXPECT_EQ(StatusShown(), "File '" + kx::CurrentDataFileName() + "' successfully opened");
    NextRow();
    Connect(Device());
    ExpectConnectedWindow();
}

// An error on a port that stays open is told with its code ("Comms error: "); the transfer ends
// keeping what arrived, and the device stays connected.
TEST_F(AppTransferTest, PortErrorMidTransferIsToldAndKeepsWhatArrived)
{
    const Partial p;
    ConnectPartial(p);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitReceived(p.cut));
    emit Link().Ports().mainPort.errorReported(11);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(ends[0].outcome, TransferOutcome::PortError);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_TRUE(Shown()[1].startsWith("Comms error: 11\r\n\r\n")) << Shown()[1].toStdString();
    EXPECT_TRUE(QFile::exists(ends[0].dataFilePath));
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());
}

TEST_F(AppTransferTest, StalledTransferEndsAndKeepsWhatArrived)
{
    Handler().SetInactivityTimeout(800);
    const Partial p;
    ConnectPartial(p);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());

    const TransferEnd& end = ends[0];
    EXPECT_EQ(end.outcome, TransferOutcome::TimedOut);
    ExpectIncompleteFile(end, "nothing more arrived from the device.", p);
    EXPECT_EQ(Shown().last(),
              "The device stopped sending data for 1 seconds before the transfer finished.\r\n\r\n" + SavedText(end));
    EXPECT_EQ(StatusShown(), "File download stopped. Incomplete data written to file");
    EXPECT_EQ(W().tabstrip->currentIndex(), frmMain::TabTransfer);
    // Still connected: everything is back, and Scan works again.
    EXPECT_TRUE(ControlsReleased(true));
    ExpectConnectedWindow();
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    services.prompter.answers = {Answer::Yes};
    Click(W().lblDisconnect);
    ExpectDisconnectedWindow();
    services.prompter.answers = {Answer::Yes};
    Scan();
    ASSERT_TRUE(WaitPhase(kxtest::Phase::Connected));
    ExpectConnectedWindow();
}

// View Map goes with View Current and the exports: Disconnect takes all four away.
TEST_F(AppTransferTest, DisconnectTakesTheMapAwayWithTheExports)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(200, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    Connect(c);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    ASSERT_TRUE(OwnEnabled(W().lblGPSPlotter));
    services.prompter.answers = {Answer::Yes};
    Click(W().lblDisconnect);
    ExpectDisconnectedWindow();
    EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(OwnEnabled(W().lblGPSPlotter));
}

TEST_F(AppTransferTest, PowerDownMidTransferDisconnectsAndKeepsWhatArrived)
{
    const Partial p;
    SimConfig c = Device();
    c.records = p.records;
    c.stream.powerDownAt = p.cut;
    Connect(c);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());

    const TransferEnd& end = ends[0];
    EXPECT_EQ(end.outcome, TransferOutcome::PowerDown);
    ExpectIncompleteFile(end, "the device powered down.", p);
    EXPECT_EQ(StatusShown(), "The Locator has powered down. Any downloads may not have completed.");
    EXPECT_EQ(StatusColour(), kxtest::kRed);
    ExpectDisconnectedWindow();
    EXPECT_TRUE(ControlsReleased(false));
    EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(W().tabstrip->currentIndex(), frmMain::TabTransfer);
}

// The device aborts in the middle of a record: the cut record is a comment line, the ABORT text
// is no record at all, and one message names the file that holds what arrived.
TEST_F(AppTransferTest, AbortMidRecordNamesTheFileThatHoldsWhatArrived)
{
    const Partial p;
    SimConfig c = Device();
    c.records = p.records;
    c.stream.abortAt = p.cut;
    Connect(c);
    services.prompter.shown.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());

    const TransferEnd& end = ends[0];
    EXPECT_EQ(end.outcome, TransferOutcome::Aborted);
    ExpectIncompleteFile(end, "the device aborted the transfer.", p);
    EXPECT_FALSE(ReadAll(end.dataFilePath).contains("ABORT"));
    EXPECT_EQ(Shown(), QStringList{"The device aborted the transfer.\r\n\r\n" + SavedText(end)});
    EXPECT_EQ(StatusShown(), "File download aborted. Incomplete data written to file");
    ExpectConnectedWindow();
}

// The Data folder's disk fills in the middle of a transfer: the transfer stops at once and says
// so once, naming the full disk; what arrived before stays whole in a file of its own; the rest of
// the stream starts nothing again; and with space again the next transfer runs.
TEST_F(AppTransferTest, TransferOntoAFullDataFolderStopsOnceAndKeepsWhatArrived)
{
    const Records records = kx::sim::GenerateLocatorRecords(3000, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    SimConfig c = Device();
    c.records = records;
    SimHost& dev = Connect(c);
    const QByteArray identity = "Kestrix Test,ARQ4,00012345\r\n";
    const QByteArray stream = Stream(records) + "\x1A";
    std::optional<kx::test::FullDiskForSaves> full(std::in_place, App().DataPath);
    // The disk fills once part of the stream is in the temporary file: the block just counted is
    // the first that does not fit.
    qint64 kept = -1;
    QObject watching; // the watch ends with the test's own values
    QObject::connect(&Handler(), &kx::ReceiveHandler::progress, &watching, [&](int received) {
        if (kept < 0 && received > 20000 && kx::test::FillDiskUnder(App().DataPath))
            kept = QFileInfo(Handler().Target().tempPath).size();
    });
    services.prompter.shown.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_GT(kept, qint64(identity.size()));
    ASSERT_LT(kept, qint64(identity.size() + stream.size()));

    const QString unsaved = UnsavedFile();
    const auto expectStoppedOnce = [&] {
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].outcome, TransferOutcome::WriteFailed);
        EXPECT_TRUE(ends[0].dataFilePath.isEmpty());
        EXPECT_EQ(Shown(), QStringList{"The received data could not be written to the temporary file: the disk is "
                                       "full. Free some space and try again.\r\n\r\nThe data received is kept in '" +
                                       unsaved + "'."});
        EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(unsaved).fileName()}); // nothing empty or half written
        EXPECT_EQ(ReadAll(unsaved), (identity + stream).left(kept));
    };
    expectStoppedOnce();
    EXPECT_GE(full->filled(), 1); // the incomplete data file was tried too
    EXPECT_EQ(StatusShown(), "File download stopped.");
    EXPECT_TRUE(ControlsReleased(true));
    EXPECT_EQ(W().tabstrip->currentIndex(), frmMain::TabTransfer);
    // The device sends the rest of its stream: it is dropped, and nothing is told again.
    ASSERT_TRUE(WaitFor([&] { return dev.StreamWritten().size() == stream.size(); }));
    ASSERT_TRUE(WaitFor([&] { return Link().Ports().mainPort.BytesAvailable() == 0; }));
    QTest::qWait(100);
    expectStoppedOnce();

    // Space again: the next transfer writes its data file, and the kept part stays.
    full.reset();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd(2));
    EXPECT_EQ(ends[1].outcome, TransferOutcome::Complete);
    EXPECT_EQ(ReadAll(ends[1].dataFilePath), ExpectedDataFile("Kestrix Test,ARQ4,00012345", records));
    EXPECT_EQ(ReadAll(unsaved), (identity + stream).left(kept));
    EXPECT_EQ(Shown().size(), 1);
}

// The whole stream arrives, and the data file cannot be written on the full disk: the one message
// names the full disk once and where the stream is kept, whole.
TEST_F(AppTransferTest, DataFileOnAFullDiskKeepsTheWholeStream)
{
    const Records records = kx::sim::GenerateLocatorRecords(500, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    SimConfig c = Device();
    c.records = records;
    Connect(c);
    kx::test::FullDiskForSaves full(App().DataPath);
    services.prompter.shown.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(full.filled(), 1);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, TransferOutcome::WriteFailed);
    const QString unsaved = UnsavedFile();
    EXPECT_EQ(Shown(), QStringList{"The data file could not be written: the disk is full. Free some space and try "
                                   "again.\r\n\r\nThe data received is kept in '" + unsaved + "'."});
    EXPECT_EQ(StatusShown(), "File download complete, but the data file could not be written.");
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(unsaved).fileName()});
    EXPECT_EQ(ReadAll(unsaved), "Kestrix Test,ARQ4,00012345\r\n" + Stream(records) + "\x1A");
    EXPECT_TRUE(ControlsReleased(true));
}

// A disk that is nearly full: the block that reaches the limit is written in part and then fails.
// The reason survives the part write, is told once, and what was written stays.
TEST_F(AppTransferTest, TransferCutShortByTheDiskTellsTheReasonOnce)
{
    const Records records = kx::sim::GenerateLocatorRecords(3000, QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    SimConfig c = Device();
    c.records = records;
    SimHost& dev = Connect(c);
    const QByteArray stream = Stream(records) + "\x1A";
    std::optional<kx::test::FileSizeLimit> limit;
    QObject watching; // the watch ends with the test's own values
    QObject::connect(&Handler(), &kx::ReceiveHandler::progress, &watching, [&](int received) {
        if (received > 0 && !limit) limit.emplace(30001); // not a multiple of any block
    });
    services.prompter.shown.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(WaitFor([&] { return dev.StreamWritten().size() == stream.size(); }));
    limit.reset();
    const QString unsaved = UnsavedFile();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, TransferOutcome::WriteFailed);
    EXPECT_EQ(Shown(), QStringList{"The received data could not be written to the temporary file: " +
                                   qt_error_string(EFBIG) + ".\r\n\r\nThe data received is kept in '" + unsaved +
                                   "'."});
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(unsaved).fileName()});
    EXPECT_EQ(ReadAll(unsaved), ("Kestrix Test,ARQ4,00012345\r\n" + stream).left(30001));
}

TEST_F(AppTransferTest, FailedStartRestartsTheWindow)
{
    // The message names the real cause: the data folder, or the device.
    enum class Cause { FileForDataFolder, DataFolderMissing, PortClosed };
    struct Row {
        const char* name;
        Cause cause;
    };
    const Row rows[] = {{"a plain file where the data folder goes", Cause::FileForDataFolder},
                        {"data folder missing", Cause::DataFolderMissing},
                        {"main port closed under the window", Cause::PortClosed}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NextRow();
        ends.clear();
        SimHost& dev = Connect(Device());
        dev.ClearCommands();
        services.prompter.shown.clear();
        switch (r.cause) {
        case Cause::FileForDataFolder:
            ASSERT_TRUE(QDir(App().DataPath).removeRecursively());
            ASSERT_TRUE(WriteAll(App().DataPath, "not a folder"));
            break;
        case Cause::DataFolderMissing: ASSERT_TRUE(QDir(App().DataPath).removeRecursively()); break;
        case Cause::PortClosed: Link().Ports().mainPort.Close(); break;
        }
        kx::SetCurrentDataFile(kx::App().DataPath + "/earlier.kdf");
        W().tabstrip->setCurrentIndex(frmMain::TabTransfer);
        Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));

        // The start-up step run again reports the folder it cannot make in place of the file.
        ASSERT_EQ(Shown().size(), r.cause == Cause::FileForDataFolder ? 2 : 1) << Shown().join('|').toStdString();
        if (r.cause == Cause::PortClosed) {
            EXPECT_EQ(Shown().first(), kx::kTransferProblemMessage);
        } else {
            EXPECT_TRUE(Shown().first().startsWith("The transfer cannot start: its temporary file cannot be created in "
                                                  "the data folder '" + App().DataPath + "' ("))
                << Shown().first().toStdString();
            EXPECT_TRUE(Shown().first().contains("check that the data folder exists and can be written"));
        }
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(dev.Commands().isEmpty());
        EXPECT_EQ(kx::CurrentDataFileName(), "earlier.kdf");
        // Back in its start-up state: disconnected, lists filled once, nothing held; the start-up
        // step made the missing data folder again.
        frmMain& w = W();
        ExpectDisconnectedWindow();
        EXPECT_EQ(w.tabstrip->currentIndex(), frmMain::TabConnect);
        EXPECT_TRUE(w.tabstrip->isTabEnabled(frmMain::TabConnect));
        EXPECT_TRUE(w.tabstrip->isTabEnabled(frmMain::TabAnalyse));
        EXPECT_EQ(w.cboAlarmZoneDepth->count(), 5);
        EXPECT_EQ(w.cboLanguage->count(), 1);
        EXPECT_EQ(w.dtpStart->date(), pcNow.date());
        EXPECT_FALSE(kx::Status().tmrDLStatusFlash.isActive());
        EXPECT_FALSE(program->Transfer().TransferUnderWay());
        if (r.cause == Cause::FileForDataFolder) {
            ASSERT_TRUE(QFile::remove(App().DataPath));
            ASSERT_TRUE(QDir().mkpath(App().DataPath));
        }
        EXPECT_TRUE(QFileInfo(App().DataPath).isDir());
    }

    // Once the cause is gone, the next transfer runs.
    NextRow();
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(50, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    ends.clear();
    Connect(c);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(ReadAll(ends[0].dataFilePath) == ExpectedDataFile("Kestrix Test,ARQ4,00012345", c.records));
}

// A fresh start sets both pickers to today: nothing was moved, so no range message stands.
TEST_F(AppTransferTest, FreshStartShowsNoRangeMessage)
{
    frmMain& w = W();
    EXPECT_EQ(w.dtpStart->date(), w.dtpEnd->date());
    EXPECT_TRUE(w.lblEndError->text().isEmpty()) << w.lblEndError->text().toStdString();
}

TEST_F(AppTransferTest, DatePickersFollowEachOther)
{
    frmMain& w = W();
    const QString endError = "End date can not be before start date. End date set to start date.";
    const QDate d(2024, 3, 5);
    w.dtpStart->setDate(d);
    w.dtpEnd->setDate(d.addDays(3));
    EXPECT_TRUE(w.lblEndError->text().isEmpty());
    EXPECT_EQ(w.dtpEnd->minimumDate(), d);
    // Moving the From date past the To date moves To up at once and says so.
    w.dtpStart->setDate(d.addDays(5));
    EXPECT_EQ(w.dtpEnd->date(), d.addDays(5));
    EXPECT_EQ(w.dtpEnd->minimumDate(), d.addDays(5));
    EXPECT_EQ(w.lblEndError->text(), endError);
    // To cannot go below From.
    w.dtpEnd->setDate(d.addDays(2));
    EXPECT_EQ(w.dtpEnd->date(), d.addDays(5));
    // Moving From back clears the text and lets To end before the old From date.
    w.dtpStart->setDate(d);
    EXPECT_TRUE(w.lblEndError->text().isEmpty());
    EXPECT_EQ(w.dtpEnd->minimumDate(), d);
    w.dtpEnd->setDate(d.addDays(1));
    EXPECT_EQ(w.dtpEnd->date(), d.addDays(1));
    EXPECT_TRUE(w.lblEndError->text().isEmpty());
    // The start-up step's reset to today keeps them in step as well.
    w.dtpStart->setDate(d.addDays(9));
    EXPECT_EQ(w.lblEndError->text(), endError);
    w.RestartMainWindow();
    EXPECT_EQ(w.dtpEnd->minimumDate(), w.dtpStart->date());
    EXPECT_TRUE(w.lblEndError->text().isEmpty());
}

// Devices write two-digit years, read as 2000-2099: the pickers offer no other year.
TEST_F(AppTransferTest, DatePickersKeepToDeviceYears)
{
    frmMain& w = W();
    EXPECT_EQ(w.dtpStart->minimumDate(), QDate(2000, 1, 1));
    for (QDateEdit* picker : {w.dtpStart, w.dtpEnd}) EXPECT_EQ(picker->maximumDate(), QDate(2099, 12, 31));
    w.dtpStart->setDate(QDate(1999, 12, 31));
    EXPECT_EQ(w.dtpStart->date(), QDate(2000, 1, 1));
    w.dtpEnd->setDate(QDate(2100, 1, 1));
    EXPECT_EQ(w.dtpEnd->date(), QDate(2099, 12, 31));
    EXPECT_EQ(w.dtpEnd->minimumDate(), QDate(2000, 1, 1));
}

TEST_F(AppTransferTest, OpenAndViewCurrentStoredFiles)
{
    const Records records = kx::sim::GenerateLocatorRecords(20, QDateTime(QDate(2024, 2, 2), QTime(9, 0)));
    const QString elsewhere = home.Path() + "/elsewhere";
    const QString locator = StoreFile(elsewhere + "/Site A.kdf", "Survey Team,BRQ4,00099999", records);
    const QString tx = StoreFile(elsewhere + "/Tx.kdf", "T,Bob,EVN,00001234",
                                 kx::sim::GenerateTransmitterRecords(5, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    const QString empty = StoreFile(elsewhere + "/Empty.kdf", "Ann,ARQ4,1", {});
    const QString dataPath = App().DataPath;
    frmMain& w = W();

    // Cancelled: the status line is cleared and nothing else changes.
    services.dialogs.answers = {std::nullopt};
    Click(w.lblOpenExistingFile);
    EXPECT_TRUE(StatusShown().isEmpty());
    EXPECT_EQ(App().DataPath, dataPath);
    ASSERT_EQ(services.dialogs.requests.size(), 1u);
    EXPECT_EQ(services.dialogs.requests[0].initDir, dataPath);
    EXPECT_EQ(services.dialogs.requests[0].filter, kx::kDataFileFilter);

    // A file without records, with the device connected: the message, and the device stays.
    Connect(Device());
    services.prompter.shown.clear();
    services.dialogs.answers = {empty};
    Click(w.lblOpenExistingFile);
    EXPECT_EQ(Shown(), QStringList{kx::kNoDataMessage});
    EXPECT_EQ(StatusShown(), "Choose a file...");
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());
    EXPECT_EQ(w.lblModel->text(), "ARQ4");

    // A locator file: the device is disconnected and the file's identity shown.
    w.ProgressBar1->setValue(500);
    services.dialogs.answers = {locator};
    Click(w.lblOpenExistingFile);
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
    EXPECT_EQ(Link().CurrentPhase(), kxtest::Phase::Idle);
    EXPECT_EQ(Lamp(), kxtest::kDisconnectedLamp);
    EXPECT_EQ(StatusShown(), "File 'Site A.kdf' successfully opened");
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(w.lblModel->text(), "BRQ4");
    EXPECT_EQ(w.lblSerialNo->text(), "00099999");
    EXPECT_EQ(w.txtUser->text(), "Survey Team");
    EXPECT_EQ(w.lblUserChars->text(), "- 21 -");
    EXPECT_EQ(App().DataPath, elsewhere);
    EXPECT_EQ(kx::CurrentDataFilePath(), locator);
    // The locator view shows the file; the main window waits hidden until it closes.
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->objectName(), "frmViewData");
    EXPECT_FALSE(w.isVisible());
    program->Transfer().DataView()->close();
    EXPECT_TRUE(w.isVisible());

    // View Current with a device connected: the file is shown, the device stays, and so do its
    // fields: they are the connected device's, not the file's.
    NextRow();
    Connect(Device());
    EXPECT_EQ(w.lblModel->text(), "ARQ4");
    const QString userChars = w.lblUserChars->text();
    Click(w.lblAnalyse);
    EXPECT_EQ(StatusShown(), "File 'Site A.kdf' successfully opened");
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->FilePath(), locator);
    EXPECT_EQ(w.lblModel->text(), "ARQ4");
    EXPECT_EQ(w.lblSerialNo->text(), "00012345");
    EXPECT_EQ(w.txtUser->text(), "Kestrix Test");
    EXPECT_EQ(w.lblUserChars->text(), userChars);
    EXPECT_TRUE(Link().Ports().mainPort.IsOpen());

    // A transmitter file takes the KML export away.
    services.dialogs.answers = {tx};
    Click(w.lblOpenExistingFile);
    EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(w.lblModel->text(), "EVN");
    EXPECT_EQ(w.txtUser->text(), "Bob");

    // View Current of a current file without records.
    kx::SetCurrentDataFile(kx::App().DataPath + "/Empty.kdf");
    services.prompter.shown.clear();
    Click(w.lblAnalyse);
    EXPECT_EQ(Shown(), QStringList{kx::kNoDataMessage});

    // A transfer now goes into the folder of the file opened last, and the status line names the
    // data file with its whole path, so that it can be found.
    NextRow();
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(10, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    Connect(c);
    ends.clear();
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_EQ(QFileInfo(ends[0].dataFilePath).absolutePath(), elsewhere);
    EXPECT_EQ(ReadAll(ends[0].dataFilePath), ExpectedDataFile("Kestrix Test,ARQ4,00012345", c.records));
    EXPECT_EQ(StatusShown(), "File '" + ends[0].dataFilePath + "' successfully opened");
}

// A base folder the user chose that is not there (a drive not mounted): the start says so, and a
// transfer asks the device for nothing and stores nothing, there or in any other place.
TEST_F(AppTransferTest, MissingChosenBaseFolderRefusesTheTransfer)
{
    const QString base = home.Path() + "/media/survey drive";
    ASSERT_TRUE(WriteAll(App().ConfigFilePath, ("basefolder::" + base + "\r\nparentfolder::/Kestrix Toolkit\r\n"
                                                 "data::/Data\r\ncerts::/Certs\r\n")
                                                    .toUtf8()));
    services.prompter.shown.clear();
    StartProgram();
    WatchTransfers();
    ASSERT_EQ(Shown().size(), 1);
    const QString problem = Shown()[0];
    EXPECT_TRUE(problem.startsWith("The base folder " + base + " does not exist")) << problem.toStdString();

    SimHost& dev = Connect(Device());
    dev.ClearCommands();
    services.prompter.shown.clear();
    W().tabstrip->setCurrentIndex(frmMain::TabTransfer);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    EXPECT_EQ(Shown(), QStringList{problem});
    EXPECT_TRUE(dev.Commands().isEmpty());
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(program->Transfer().TransferUnderWay());
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "/media"));
    EXPECT_FALSE(QFileInfo::exists(home.Documents() + "/Kestrix Toolkit/Data/~tmp"));
    ExpectConnectedWindow();
}

// A name without a folder is the file of the folder the program was started in, as with every
// command-line program, even when the data folder holds another file of that name.
TEST_F(AppTransferTest, CommandLineFileOpensAtStartUp)
{
    const Records records = kx::sim::GenerateLocatorRecords(5, QDateTime(QDate(2024, 2, 2), QTime(9, 0)));
    const QString work = home.Path() + "/work";
    StoreFile(work + "/Cmd.kdf", "Field Crew,ARQ4,00055555", records);
    StoreFile(work + "/Nothing.kdf", "Field Crew,ARQ4,00055555", {});
    StoreFile(App().DataPath + "/Cmd.kdf", "Other Crew,ARQ4,00066666", records);
    struct BackWhereStarted {
        QString path = QDir::currentPath();
        ~BackWhereStarted() { QDir::setCurrent(path); }
    } started;
    ASSERT_TRUE(QDir::setCurrent(work));

    StartProgram("\"Cmd.kdf\"");
    WatchTransfers();
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->FilePath(), work + "/Cmd.kdf");
    EXPECT_FALSE(W().isVisible()); // until the data view closes
    EXPECT_EQ(StatusShown(), "File 'Cmd.kdf' successfully opened");
    EXPECT_EQ(W().lblSerialNo->text(), "00055555");
    EXPECT_EQ(W().txtUser->text(), "Field Crew");
    EXPECT_EQ(AnalyseButtonsOnceRead(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(App().CommandLine.isEmpty());
    EXPECT_TRUE(Shown().isEmpty());

    StartProgram("\"Nothing.kdf\"");
    WatchTransfers();
    EXPECT_EQ(Shown(), QStringList{kx::kNoDataMessage});
    EXPECT_EQ(AnalyseButtons(), (std::vector<bool>{false, false, false}));
}

// A data file double-clicked on the desktop (named on the command line) opens where it lies and
// leaves the data folder as it is: the next transfer writes its files where they always go.
TEST_F(AppTransferTest, CommandLineFileElsewhereLeavesTheDataFolder)
{
    const QString configured = App().DataPath;
    const QString downloads = home.Path() + "/Downloads";
    const QString opened =
        StoreFile(downloads + "/Site B.kdf", "Field Crew,ARQ4,00055555",
                  kx::sim::GenerateLocatorRecords(5, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));

    StartProgram("\"" + opened + "\"");
    WatchTransfers();
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->FilePath(), opened);
    EXPECT_EQ(kx::CurrentDataFilePath(), opened);
    EXPECT_EQ(StatusShown(), "File 'Site B.kdf' successfully opened");
    EXPECT_EQ(App().DataPath, configured);
    program->Transfer().DataView()->close();

    // View Current still shows the file from where it lies.
    Click(W().lblAnalyse);
    ASSERT_TRUE(program->Transfer().DataView());
    EXPECT_EQ(program->Transfer().DataView()->FilePath(), opened);

    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(20, QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
    Connect(c);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_EQ(QFileInfo(ends[0].dataFilePath).absolutePath(), configured);
    EXPECT_EQ(kx::CurrentDataFilePath(), ends[0].dataFilePath);
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden), QStringList{"Site B.kdf"});
}

TEST_F(AppTransferTest, ToolsWindowFromTheHotKeys)
{
    SimConfig c = Device();
    c.records = Partial().records;
    c.stream.stopAt = 100 * 59;
    SimHost& dev = Connect(c);
    // A transfer on the main port when the tools are called for ends there and keeps its data.
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitReceived(100 * 59));
    dev.ClearCommands();
    services.prompter.inputs = {QString("marshfox"), dev.Path()};
    Key(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);

    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].outcome, TransferOutcome::PortGone);
    EXPECT_TRUE(QFileInfo::exists(ends[0].dataFilePath));
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
    EXPECT_EQ(Lamp(), kxtest::kDisconnectedLamp);
    EXPECT_FALSE(OwnEnabled(W().lblDownloadByDate));
    EXPECT_FALSE(W().tabstrip->isTabEnabled(frmMain::TabTransfer));
    kx::frmTools* tools = program->Tools();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(tools->parentWidget(), &W());
    EXPECT_EQ(tools->windowTitle(), "Locator Setup Tools - Internal use only");
    EXPECT_EQ(tools->txtPort->text(), dev.Path());
    ASSERT_TRUE(WaitFor([&] { return dev.Commands().contains("MM"); }));

    // What the device sends is shown and captured.
    dev.Call([](kx::sim::DeviceSim& d) { d.Send("hello from the device"); });
    ASSERT_TRUE(WaitFor([&] { return tools->txtMonitor[0]->text() == "hello from the device"; }));
    tools->cmdReadDateTime->click();
    ASSERT_TRUE(WaitFor([&] { return !tools->txtTime->text().isEmpty(); }));
    EXPECT_EQ(tools->txtTime->text(), "12:00:30");
    const QString capture = kx::CurrentDataFilePath();
    EXPECT_TRUE(kx::CurrentDataFileName().startsWith("Troubleshoot [] ["));
    const QByteArray captured = ReadAll(capture);
    EXPECT_TRUE(captured.startsWith("hello from the device\r\n")) << captured.toStdString();
    EXPECT_TRUE(captured.contains("#AE")) << captured.toStdString();

    // At most one at a time; once closed, calling for it asks for the password again. A wrong
    // one closes only the tools window.
    W().ShowTools();
    EXPECT_EQ(program->Tools(), tools);
    tools->close();
    // A window closed through its close event is deleted once the program's main loop runs
    // again, which the tests have not got.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(program->Tools(), nullptr);
    EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
    services.prompter.inputs = {QString("wrong")};
    W().ShowTools();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(program->Tools(), nullptr);
    EXPECT_TRUE(W().isVisible());
    EXPECT_TRUE(services.prompter.inputs.empty());
}

// With no device connected the tools window offers no port. Given none, or one that does not open,
// it says so without naming an empty port, and captures nothing: the current data file stays.
TEST_F(AppTransferTest, ToolsWithoutADeviceCaptureNothing)
{
    const QString missing = "/dev/kx-missing-port-" + QString::number(QCoreApplication::applicationPid());
    const QString noPort = "No port was given, so the tools window is not connected to a device. Close it and open "
                           "it again to give the device's port.";
    struct Row {
        const char* name;
        std::optional<QString> port;
        QString says; // how the message starts
    };
    const Row rows[] = {{"no port given", QString(), noPort},
                        {"port prompt cancelled", std::nullopt, noPort},
                        {"a port that does not open", missing, "The port " + missing + " cannot be opened."}};
    const QString earlier = StoreFile(App().DataPath + "/earlier.kdf", "Field Crew,ARQ4,00055555",
                                      kx::sim::GenerateLocatorRecords(5, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    kx::SetCurrentDataFile(earlier);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        services.prompter.shown.clear();
        services.prompter.inputs = {QString("marshfox"), r.port};
        Key(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
        kx::frmTools* tools = program->Tools();
        ASSERT_NE(tools, nullptr);
        ASSERT_EQ(Shown().size(), 3); // the password, the port, and what became of it
        EXPECT_TRUE(Shown()[2].startsWith(r.says)) << Shown()[2].toStdString();
        EXPECT_FALSE(Shown()[2].contains("port  ")) << Shown()[2].toStdString();
        EXPECT_EQ(kx::CurrentDataFilePath(), earlier);
        EXPECT_EQ(DataFolderFiles(), QStringList{"earlier.kdf"});
        tools->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// However the password prompt goes, the tools have taken the main port: the window shows the
// device disconnected (lamp, fields, transfer controls) until a scan connects it again.
TEST_F(AppTransferTest, ToolsLeaveTheWindowDisconnectedWhateverThePassword)
{
    struct Row {
        const char* name;
        std::optional<QString> password;
    };
    const Row rows[] = {{"wrong", QString("wrong")}, {"cancelled", std::nullopt}, {"right", QString("marshfox")}};
    Connect(Device());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExpectConnectedWindow();
        services.prompter.inputs = {r.password, QString()};
        Key(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
        ExpectDisconnectedWindow();
        EXPECT_TRUE(ends.empty()); // no transfer was running
        if (kx::frmTools* t = program->Tools()) t->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing connects by itself meanwhile.
        QTest::qWait(50);
        ExpectDisconnectedWindow();
        // Scan connects the device again.
        services.prompter.answers.push_back(kx::Answer::Yes);
        Scan();
        ASSERT_TRUE(WaitPhase(kxtest::Phase::Connected));
        EXPECT_TRUE(OwnEnabled(W().lblDownloadByDate));
        EXPECT_EQ(W().lblModel->text(), "ARQ4");
    }
}

TEST_F(AppTransferTest, ExitDuringATransferAsksAndKeepsWhatArrived)
{
    const Partial p;
    ConnectPartial(p);
    Transfer(QDate(2024, 3, 1), QDate(2024, 3, 5));
    ASSERT_TRUE(WaitReceived(p.cut));
    bool ended = false;
    QObject::connect(&W(), &kx::frmMain::programEnded, &W(), [&] { ended = true; });

    services.prompter.answers = {Answer::No};
    EXPECT_FALSE(W().ExitProgram());
    EXPECT_TRUE(Shown().last().startsWith("A transfer from the device is under way."));
    EXPECT_TRUE(program->Transfer().TransferUnderWay());
    EXPECT_FALSE(ended);

    services.prompter.answers = {Answer::Yes};
    const qsizetype shown = Shown().size();
    EXPECT_TRUE(W().ExitProgram());
    EXPECT_TRUE(ended);
    EXPECT_EQ(Shown().size(), shown + 1); // the question only: nothing more holds the exit up
    ASSERT_EQ(ends.size(), 1u);
    // The note says why it ended: the program was closed, not the device.
    ExpectIncompleteFile(ends[0], "the program was closed during the transfer.", p);
}

} // namespace

