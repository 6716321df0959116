/*
 * Drives ReceiveHandler and TransferSession with no real port: the fixture's MainPortAccess
 * records the bytes sent, the DTR changes and the input clears, and the tests push the device's
 * blocks straight into Feed. A transfer starts with StartTransferByDate, which sends the date
 * request and prepares a temporary file in the data folder. The handler then reads the fed blocks
 * until the end mark, an ABORT, a "#PD", a timeout, a port error or a lost port, and reports once
 * through finished with a TransferEnd. The data file it leaves, its name and content, the messages
 * shown and the status text are checked for each way of ending, as are the self-test capture and
 * two handlers working in one folder at once.
 */
#include "link/ReceiveHandler.h"

#include "datafile/TestEnv.h"
#include "datafile/DataFile.h"
#include "datafile/DataFileReader.h"
#include "link/LinkState.h"
#include "common/FullDisk.h"

#include <QFileInfo>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>

using namespace kx;
using kxtest::DataEnv;
using kxtest::ReadAll;
using kxtest::WriteAll;

namespace {

// A record line: the six-character date text the tests pass in, a fixed body, the mark character
// and '0', 32 bytes in all, with no line end.
QByteArray Rec(const char* ddmmyy, char mark = 'P')
{
    return QByteArray(ddmmyy) + "120000100301100000000000" + mark + "0";
}

QByteArray Lines(std::initializer_list<QByteArray> lines)
{
    QByteArray out;
    // Every line, the last included, gets its own CRLF.
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Cuts a stream into blocks of random sizes from 1 to maxSize.
std::vector<QByteArray> Chunks(const QByteArray& stream, unsigned seed, int maxSize)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> size(1, maxSize);
    std::vector<QByteArray> out;
    for (qsizetype pos = 0; pos < stream.size();) {
        const int n = size(rng);
        // mid clamps at the end, so the last block may be shorter and the blocks joined are
        // exactly the stream.
        out.push_back(stream.mid(pos, n));
        pos += n;
    }
    return out;
}

// The stamp that ends every expected data-file name; the clock stays fixed for the whole test, so
// every transfer gets this same stamp.
const QString kStamp = "06032019100000";

} // namespace

namespace kx {
void PrintTo(TransferOutcome o, std::ostream* os)
{
    // Indexed by the enum value, so these names have to follow the order of TransferOutcome.
    static const char* names[] = {"Complete", "NoData", "Aborted", "PowerDown", "TimedOut", "PortError", "PortGone", "WriteFailed"};
    *os << names[int(o)];
}
} // namespace kx

// The handler's signals are recorded into the fields below, and the session sends through a port
// made of lambdas over those fields, so each test sees exactly what would have gone to the device.
class Receive : public DataEnv {
protected:
    void SetUp() override
    {
        DataEnv::SetUp();
        // A fixed clock keeps the stamp in the data-file names at kStamp.
        services.clock.Set(QDateTime(QDate(2019, 3, 6), QTime(10, 0, 0)));
        handler = std::make_unique<ReceiveHandler>();
        QObject::connect(handler.get(), &ReceiveHandler::finished, [this](const TransferEnd& e) {
            ends.push_back(e);
            // The finished and disconnect signals both go into events, so their order can be
            // checked.
            events << "finished";
        });
        QObject::connect(handler.get(), &ReceiveHandler::disconnectRequested, [this] { events << "disconnect"; });
        QObject::connect(handler.get(), &ReceiveHandler::monitorText, [this](const QString& t) { monitor << t; });
        QObject::connect(handler.get(), &ReceiveHandler::progress, [this](int v) { progress.push_back(v); });
        MainPortAccess port;
        port.send = [this](const QByteArray& b) {
            sent.push_back(b);
            // Returns sendOk, which lets a test make the request fail to go out.
            return sendOk;
        };
        port.setDtr = [this](bool on) { dtr.push_back(on); };
        port.clearInput = [this] { ++inputClears; };
        session = std::make_unique<TransferSession>(*handler, port);
        // The fields are given as model, serial number, user; Name and Identity put them in their
        // own orders.
        fields = {"ARQ4", "12345678", "Survey Team"};
    }

    void UseTransmitter()
    {
        kind = DeviceKind::Transmitter;
        kindText = "Transmitter";
        fields = {"EVN", "00001234", "Bob"};
    }
    void UseSignalGenerator()
    {
        kind = DeviceKind::SignalGenerator;
        kindText = "TKW";
        fields = {"TKW", "00005678", "Ann"};
    }

    // What the program gives the transfer start: the shown fields, the device, the data folder.
    TransferSetup Setup() const
    {
        // The fields, the device kind and its word, and the data folder, as the window side gives
        // them to the transfer start.
        return {fields, kind, kindText, App().DataPath};
    }
    void Start()
    {
        // The From and To dates here give "05-03-19" and "07-03-19" in the names and in the
        // request.
        ASSERT_EQ(session->StartTransferByDate(QDate(2019, 3, 5), QDate(2019, 3, 7), Setup()),
                  TransferSession::StartResult::Started);
    }
    // A transfer for the next row of a table: from an empty data folder, nothing told yet.
    void StartRow()
    {
        ends.clear();
        services.prompter.shown.clear();
        // Clears the data folder so that the DataFolderFiles checks see only this row's files.
        for (const QString& f : DataFolderFiles()) QFile::remove(DataFile(f));
        Start();
    }
    // Feeds every block; nothing may end before the last one.
    void FeedAll(const std::vector<QByteArray>& blocks)
    {
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i + 1 == blocks.size()) {
                // An end signalled before the last block would mean the handler stopped early on a
                // partial stream.
                ASSERT_TRUE(ends.empty()) << "ended before the last block";
            }
            handler->Feed(blocks[i]);
        }
    }

    QString Name(const QString& prefix = {}) const
    {
        // Serial number, model and user, then the date range and the stamp, as the handler names
        // the data file.
        return prefix + fields.serialNo + " " + fields.model + " " + fields.user + " [From 05-03-19 to 07-03-19] [" +
               kStamp + "]";
    }
    QByteArray Identity() const
    {
        // The identity line written at the head of the data file: user, model and serial number in
        // Latin-1, with "T," or "G," in front for a transmitter or a signal generator.
        QByteArray id = (fields.user + "," + fields.model + "," + fields.serialNo).toLatin1();
        if (kind == DeviceKind::Transmitter) id.prepend("T,");
        if (kind == DeviceKind::SignalGenerator) id.prepend("G,");
        return id;
    }
    const TransferEnd& End()
    {
        // Exactly one end is expected; with none, an empty TransferEnd is returned so the later
        // checks fail instead of reading past the vector.
        EXPECT_EQ(ends.size(), 1u);
        static const TransferEnd none{};
        return ends.empty() ? none : ends.back();
    }

    std::unique_ptr<ReceiveHandler> handler;
    std::unique_ptr<TransferSession> session;
    DeviceFields fields;
    DeviceKind kind = DeviceKind::Locator;
    QString kindText = "Locator";
    std::vector<TransferEnd> ends;
    QStringList events, monitor;
    std::vector<int> progress;
    std::vector<QByteArray> sent;
    std::vector<bool> dtr;
    int inputClears = 0;
    // Cleared by the failed-start test so that the request cannot be sent.
    bool sendOk = true;
};

TEST_F(Receive, StartSendsTheRequest)
{
    Start();
    ASSERT_EQ(sent.size(), 1u);
    // "#DD", the From and To dates as dd/mm/yy and a colon: 3 + 8 + 1 + 8 = 20 bytes.
    EXPECT_EQ(sent[0], "#DD05/03/19:07/03/19");
    EXPECT_EQ(sent[0].size(), 20);
    EXPECT_EQ(dtr, (std::vector<bool>{false})) << "DTR stays low until the sender has the request out";
    // Input is cleared once before the request, so stale bytes cannot be read as the answer.
    EXPECT_EQ(inputClears, 1);
    const AppState& a = App();
    const WriteOutRequest& target = handler->Target();
    EXPECT_EQ(target.fromDate, "05-03-19");
    EXPECT_TRUE(target.fileName.contains(" to 07-03-19]"));
    EXPECT_EQ(target.fileName, Name() + ".kdf");
    EXPECT_EQ(target.dataPath, a.DataPath);
    EXPECT_EQ(handler->state(), ReceiveHandler::State::Requested);
    EXPECT_EQ(handler->ReceivedCount(), 0);
    // Progress starts at 0 before any byte has arrived.
    EXPECT_EQ(progress, std::vector<int>{0});
    EXPECT_TRUE(Status().tmrDLStatusFlash.isActive());
    EXPECT_EQ(Status().TransferDevice, "Locator");
    EXPECT_TRUE(handler->InactivityTimerActive());
    // A temporary file of the transfer's own, made empty in the data folder.
    EXPECT_TRUE(QFileInfo(target.tempPath).fileName().startsWith("~tmp-"));
    EXPECT_EQ(QFileInfo(target.tempPath).absolutePath(), a.DataPath);
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(target.tempPath).fileName()});
    EXPECT_EQ(ReadAll(target.tempPath), "");

    // A second start while this one runs does nothing.
    EXPECT_EQ(session->StartTransferByDate(QDate(2019, 3, 5), QDate(2019, 3, 7), Setup()),
              TransferSession::StartResult::Busy);
    EXPECT_EQ(sent.size(), 1u);
}

TEST(TransferDates, RangeCheckAndTexts)
{
    // An end date before the start is corrected up to the start date, with a message; an end on or
    // after the start passes with no error.
    const auto before = TransferSession::CheckTransferDateRange(QDate(2019, 3, 5), QDate(2019, 3, 4));
    EXPECT_EQ(before.endMinimum, QDate(2019, 3, 5));
    EXPECT_EQ(before.endError, "End date can not be before start date. End date set to start date.");
    for (const QDate& end : {QDate(2019, 3, 5), QDate(2019, 3, 6)}) {
        const auto ok = TransferSession::CheckTransferDateRange(QDate(2019, 3, 5), end);
        EXPECT_EQ(ok.endMinimum, QDate(2019, 3, 5)); // the end's earliest date follows the start
        EXPECT_TRUE(ok.endError.isEmpty());
    }
    EXPECT_EQ(TransferSession::TransferDateText(QDate(2019, 3, 1)), "01-03-19");
    // Two-digit years, so the year 2100 is written "00".
    EXPECT_EQ(TransferSession::TransferDateText(QDate(2100, 12, 31)), "31-12-00");
    EXPECT_EQ(TransferSession::TransferCommand("01-03-19", "05-03-19"), "#DD01/03/19:05/03/19");
}

TEST_F(Receive, FailedStartUndoesEverything)
{
    struct Case {
        const char* name;
        bool sendOk;
        bool missingFolder;
    } cases[] = {{"request cannot be sent", false, false}, {"temporary file cannot be created", true, true}};
    const QString dataPath = App().DataPath;
    for (const auto& c : cases) {
        App().DataPath = c.missingFolder ? dataPath + "/gone" : dataPath;
        // A current data file set beforehand shows that a failed start leaves it as it was.
        kx::SetCurrentDataFile(kx::App().DataPath + "/previous.kdf");
        sendOk = c.sendOk;
        services.prompter.shown.clear();
        dtr.clear();
        EXPECT_EQ(session->StartTransferByDate(QDate(2019, 3, 5), QDate(2019, 3, 7), Setup()),
                  TransferSession::StartResult::Failed)
            << c.name;
        // The message names the real cause.
        const QString expected = c.missingFolder ? TempFileProblemMessage(App().DataPath, "No such file or directory")
                                                 : kTransferProblemMessage;
        EXPECT_EQ(services.prompter.Texts(), QStringList{expected}) << c.name;
        EXPECT_EQ(kx::CurrentDataFileName(), "previous.kdf") << c.name;
        EXPECT_TRUE(handler->Target().fileName.isEmpty()) << c.name;
        EXPECT_EQ(handler->state(), ReceiveHandler::State::Idle) << c.name;
        EXPECT_FALSE(Status().tmrDLStatusFlash.isActive()) << c.name;
        EXPECT_FALSE(handler->InactivityTimerActive()) << c.name;
        EXPECT_FALSE(handler->Busy()) << c.name;
        // DTR is set low for the request and raised again once the start has failed.
        EXPECT_EQ(dtr.back(), true) << c.name;
        // Hidden files are listed too, so that a leftover temporary file would be found.
        EXPECT_TRUE(QDir(dataPath).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.name;
    }
    EXPECT_TRUE(Log().contains("Transfer not started"));
    // The next start works again.
    App().DataPath = dataPath;
    sendOk = true;
    Start();
}

TEST_F(Receive, LocatorTransferInRandomChunks)
{
    QByteArray records;
    // Every third record carries the second date text, the rest the first; all 60 lie in the
    // range, and each is 34 bytes with its CRLF.
    for (int i = 0; i < 60; ++i) records += Rec(i % 3 ? "050319" : "060319") + "\r\n";
    const QByteArray stream =
        Lines({"#LD04/03/19", Rec("040319"), Rec("010219")}) + records + Lines({Rec("080319")}) + "\x1A";
    // The identity line comes first. The "#LD" line, the in-range records and the record dated
    // after the To date are kept, while the two dated before the From date are dropped. The end
    // mark is followed by a CRLF.
    const QByteArray expected = Identity() + "\r\n" + Lines({"#LD04/03/19"}) + records + Lines({Rec("080319")}) +
                                "\x1A\r\n";

    struct Case {
        unsigned seed;
        int maxChunk;
    } cases[] = {{1, 1}, {2, 7}, {3, 40}, {4, 97}, {5, 500}, {6, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " max " << c.maxChunk);
        ends.clear();
        monitor.clear();
        progress.clear();
        for (const QString& f : DataFolderFiles()) QFile::remove(DataFile(f));
        Start();
        FeedAll(Chunks(stream, c.seed, c.maxChunk));

        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::Complete);
        EXPECT_EQ(e.dataFilePath, DataFile(Name() + ".kdf"));
        EXPECT_EQ(ReadAll(e.dataFilePath), expected);
        EXPECT_EQ(DataFolderFiles(), QStringList{Name() + ".kdf"}); // the temporary file is gone
        EXPECT_FALSE(e.incomplete);
        EXPECT_TRUE(e.openDataView);
        EXPECT_FALSE(e.transmitterView);
        EXPECT_TRUE(e.giveControlsBack);
        EXPECT_TRUE(e.showAnalyseTab);
        EXPECT_TRUE(e.setButtons && e.buttons.viewCurrent && e.buttons.exportCsv && e.buttons.exportKml);
        ASSERT_TRUE(e.fields.has_value());
        EXPECT_EQ(e.fields->user, "Survey Team");
        // The monitor shows the identity line first, as the file has it.
        EXPECT_TRUE(monitor.front().startsWith(QString::fromLatin1(Identity()) + "\r\n"));
        EXPECT_EQ(progress.back(), ReceiveHandler::kProgressMax);
        EXPECT_EQ(Status().Text(), "File '" + DataFile(Name() + ".kdf") + "' successfully opened");
        EXPECT_FALSE(Status().tmrDLStatusFlash.isActive());
        EXPECT_FALSE(handler->InactivityTimerActive());
        EXPECT_EQ(handler->state(), ReceiveHandler::State::Idle);
        EXPECT_TRUE(services.prompter.shown.empty());
    }
}

TEST_F(Receive, TransmitterAndSignalGeneratorKeepEveryLine)
{
    // The line dated before the From date and the "bad" line are both expected in the file: for
    // these kinds every line is kept as it came.
    const QByteArray stream = Lines({"0103191200001A00", "0503191200002000", "bad"}) + "\x1A";
    for (bool signalGenerator : {false, true}) {
        SCOPED_TRACE(signalGenerator ? "signal generator" : "transmitter");
        // App state is reset for each row, and the data and log paths are set again after it.
        ResetAppState();
        App().DataPath = dir.path() + "/Data";
        App().LogFilePath = dir.path() + "/KXTLog.log";
        // Put back to Locator before UseTransmitter or UseSignalGenerator sets the kind for this
        // row.
        kind = DeviceKind::Locator;
        ends.clear();
        if (signalGenerator)
            UseSignalGenerator();
        else
            UseTransmitter();
        Start();
        FeedAll(Chunks(stream, 7, 5));
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::Complete);
        // The two kinds put different prefixes before the name: "T- " and "G - ".
        EXPECT_EQ(e.dataFilePath, DataFile(Name(signalGenerator ? "G - " : "T- ") + ".kdf"));
        // The stream without its end mark, then the end mark and a CRLF: the same bytes as a
        // locator file's tail.
        EXPECT_EQ(ReadAll(e.dataFilePath), Identity() + "\r\n" + stream.chopped(1) + "\x1A\r\n");
        EXPECT_TRUE(Identity().startsWith(signalGenerator ? "G," : "T,"));
        EXPECT_TRUE(e.transmitterView);
        EXPECT_FALSE(e.buttons.exportKml);
        EXPECT_TRUE(e.buttons.exportCsv);
        // The device's kind and identity follow the identity line read back.
        ASSERT_TRUE(e.header.has_value());
        // The kind word is read back from the identity line's model code, so it is "EVN" for a
        // transmitter rather than the word the transfer was started with.
        EXPECT_EQ(e.header->kindText, signalGenerator ? "TKW" : "EVN");
        EXPECT_EQ(e.header->kind, kind);
        EXPECT_EQ(e.header->user, fields.user);
    }
}

// A stream with nothing to keep from the From date (5 March) on ends the same way as one without
// records.
TEST_F(Receive, NothingFromTheFromDateOn)
{
    struct Case {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"only the end mark", "\x1A"},
        {"every record before the From date", Lines({Rec("040319"), Rec("010319"), Rec("311218")}) + "\x1A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRow();
        // Both streams arrive in one block.
        handler->Feed(c.stream);
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::NoData);
        EXPECT_TRUE(e.dataFilePath.isEmpty());
        EXPECT_EQ(services.prompter.Texts(), QStringList{"There was no data to download for this date range."});
        EXPECT_TRUE(DataFolderFiles().isEmpty());
        // No file was written: View Current and the exports stay as they were, and the status says
        // there was no data rather than that the download is complete.
        EXPECT_FALSE(e.setButtons);
        EXPECT_FALSE(e.openDataView);
        EXPECT_FALSE(e.header.has_value());
        EXPECT_FALSE(e.fields.has_value());
        EXPECT_TRUE(e.giveControlsBack);
        EXPECT_TRUE(e.showAnalyseTab);
        EXPECT_EQ(progress.back(), ReceiveHandler::kProgressMax);
        EXPECT_EQ(Status().Text(), "There was no data to download for this date range.");
    }
}

TEST_F(Receive, AbortedStreamIsKeptAsIncomplete)
{
    const QByteArray r1 = Rec("050319"), r2 = Rec("060319");
    struct Case {
        const char* name;
        std::vector<QByteArray> blocks;
        QByteArray records; // what the data file holds after the identity line
    } cases[] = {
        // The ABORT text is never written as a record line.
        {"in the end-mark block", {r1 + "\r\n" + r2.left(10), r2.mid(10) + "\r\nABORT\x1A"}, Lines({r1, r2})},
        {"in an earlier block", {r1 + "\r\nABORT\r\n", r2 + "\r\n\x1A"}, Lines({r1, r2})},
        {"split across blocks", {r1 + "\r\nAB", "ORT\r\n\x1A"}, Lines({r1})},
        {"one byte a block", {r1 + "\r\n", "A", "B", "O", "R", "T", "\r", "\n", "\x1A"}, Lines({r1})},
        {"before the end mark, more after it", {r1 + "\r\nABORT\x1A" "ABORT"}, Lines({r1})},
        // A record cut off by the ABORT is kept as a comment line, its bytes intact.
        {"cutting a record", {r1 + "\r\n" + r2.left(10), r2.mid(10, 5) + "ABORT\x1A"},
         Lines({r1, "// Cut off record: " + r2.left(15)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartRow();
        FeedAll(c.blocks);
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::Aborted);
        EXPECT_TRUE(e.incomplete);
        EXPECT_EQ(e.dataFilePath, DataFile(Name() + " [Incomplete].kdf"));
        // An incomplete file begins with a comment line naming the cause, ahead of the identity
        // line.
        EXPECT_EQ(ReadAll(e.dataFilePath), "// Incomplete transfer: the device aborted the transfer.\r\n" + Identity() +
                                                 "\r\n" + c.records + "\x1A\r\n");
        EXPECT_EQ(DataFolderFiles(), QStringList{Name() + " [Incomplete].kdf"});
        EXPECT_EQ(QFileInfo(e.dataFilePath).fileName(), Name() + " [Incomplete].kdf");
        EXPECT_TRUE(e.setButtons);
        EXPECT_EQ(Status().Text(), "File download aborted. Incomplete data written to file");
        // One message, naming the file that holds what arrived.
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.Texts()[0], "The device aborted the transfer.\r\n\r\nThe data received so far has "
                                                "been saved in the file '" + e.dataFilePath + "', marked as "
                                                "incomplete.");
        EXPECT_FALSE(e.openDataView);
        EXPECT_TRUE(e.giveControlsBack);
    }
}

// The stream ends at its end mark: an "ABORT" after it, in the same block, aborts nothing.
TEST_F(Receive, AbortAfterTheEndMarkAbortsNothing)
{
    const QByteArray r1 = Rec("050319");
    Start();
    // The end mark and the ABORT after it arrive in the last block.
    FeedAll({r1 + "\r\n", "\x1A" "ABORT"});
    const TransferEnd& e = End();
    EXPECT_EQ(e.outcome, TransferOutcome::Complete);
    EXPECT_FALSE(e.incomplete);
    EXPECT_EQ(e.dataFilePath, DataFile(Name() + ".kdf"));
    EXPECT_EQ(ReadAll(e.dataFilePath), Identity() + "\r\n" + Lines({r1}) + "\x1A\r\n");
    EXPECT_TRUE(e.openDataView);
    EXPECT_EQ(Status().Text(), "File '" + DataFile(Name() + ".kdf") + "' successfully opened");
    EXPECT_TRUE(services.prompter.shown.empty());
}

// Nothing but the device's "ABORT": no data arrived, so no data file is written and the user is
// not told of one.
TEST_F(Receive, AbortBeforeAnyDataWritesNoFile)
{
    // ABORT at once, and ABORT split over two blocks: neither writes a file.
    for (const std::vector<QByteArray>& blocks : {std::vector<QByteArray>{"ABORT\x1A"}, {"AB", "ORT\r\n\x1A"}}) {
        StartRow();
        FeedAll(blocks);
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::Aborted);
        EXPECT_TRUE(e.dataFilePath.isEmpty());
        EXPECT_FALSE(e.incomplete);
        EXPECT_FALSE(e.setButtons);
        EXPECT_TRUE(DataFolderFiles().isEmpty());
        EXPECT_EQ(Status().Text(), "File download aborted.");
        EXPECT_EQ(services.prompter.Texts(),
                  QStringList{"The device aborted the transfer.\r\n\r\nNo records had arrived before it, so no data "
                              "file was written."});
    }
}

// An "ABORT" after records that all lie before the From date (5 March): records did arrive, none
// of them in the range, and the user is told so.
TEST_F(Receive, AbortAfterRecordsOutsideTheRangeSaysSo)
{
    const QByteArray before = Lines({Rec("040319"), Rec("010319")});
    // Two records dated before the From date, then an ABORT, in one block or in several.
    for (const std::vector<QByteArray>& blocks :
         {std::vector<QByteArray>{before + "ABORT\x1A"}, {before, "ABO", "RT\r\n\x1A"}}) {
        StartRow();
        FeedAll(blocks);
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::Aborted);
        EXPECT_TRUE(e.dataFilePath.isEmpty());
        EXPECT_TRUE(DataFolderFiles().isEmpty());
        EXPECT_EQ(Status().Text(), "File download aborted.");
        EXPECT_EQ(services.prompter.Texts(),
                  QStringList{"The device aborted the transfer.\r\n\r\nNone of the records that arrived lies in "
                              "the chosen date range, so no data file was written."});
    }
}

TEST_F(Receive, PowerDownKeepsWhatArrived)
{
    const QByteArray r1 = Rec("050319"), r2 = Rec("060319"), r3 = Rec("070319");
    struct Case {
        const char* name;
        std::vector<QByteArray> blocks;
        QByteArray records;
    } cases[] = {
        {"mid-stream with records in the same block", {r1 + "\r\n" + r2.left(5), r2.mid(5) + "\r\n" + r3 + "\r\n#PDxx"},
         Lines({r1, r2, r3})},
        {"at the start of a block", {r1 + "\r\n", "#PD"}, Lines({r1})},
        {"split # | PD", {r1 + "\r\n" + r2 + "\r\n#", "PD"}, Lines({r1, r2})},
        {"split #P | D", {r1 + "\r\n#P", "D\r\n"}, Lines({r1})},
        {"one byte a block, after a short block", {r1 + "\r\nx", "#", "P", "D"}, Lines({r1, "// Cut off record: x"})},
        {"inside a cut record", {r1 + "\r\n" + r2.left(9) + "#P", "D"}, Lines({r1, "// Cut off record: " + r2.left(9)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ends.clear();
        events.clear();
        services.prompter.shown.clear();
        for (const QString& f : DataFolderFiles()) QFile::remove(DataFile(f));
        Start();
        FeedAll(c.blocks);
        const TransferEnd& e = End();
        EXPECT_EQ(e.outcome, TransferOutcome::PowerDown);
        EXPECT_TRUE(e.transferRan);
        // The disconnect is asked for before finished is signalled.
        EXPECT_EQ(events, (QStringList{"disconnect", "finished"}));
        EXPECT_TRUE(e.incomplete);
        EXPECT_EQ(ReadAll(e.dataFilePath),
                  "// Incomplete transfer: the device powered down.\r\n" + Identity() + "\r\n" + c.records + "\x1A\r\n");
        EXPECT_EQ(DataFolderFiles(), QStringList{Name() + " [Incomplete].kdf"});
        EXPECT_TRUE(e.statusRed);
        EXPECT_EQ(Status().Text(), "The Locator has powered down. Any downloads may not have completed.");
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_TRUE(services.prompter.Saw(Name() + " [Incomplete].kdf"));
        EXPECT_TRUE(e.setButtons);
        // The buttons are set, but all three are turned off.
        EXPECT_FALSE(e.buttons.viewCurrent || e.buttons.exportCsv || e.buttons.exportKml);
        EXPECT_TRUE(e.giveControlsBack);
        EXPECT_EQ(handler->state(), ReceiveHandler::State::Idle);
        EXPECT_FALSE(Status().tmrDLStatusFlash.isActive());
        EXPECT_FALSE(handler->InactivityTimerActive());
    }
}

TEST_F(Receive, PowerDownWithoutRecords)
{
    // Before anything arrived: nothing to keep.
    Start();
    // A power-down right after the start leaves no file and shows no message.
    handler->Feed("#PD");
    EXPECT_EQ(End().outcome, TransferOutcome::PowerDown);
    EXPECT_TRUE(End().transferRan);
    EXPECT_TRUE(End().dataFilePath.isEmpty());
    EXPECT_TRUE(DataFolderFiles().isEmpty());
    EXPECT_TRUE(services.prompter.shown.empty());

    // No transfer under way: the device is disconnected all the same.
    ends.clear();
    events.clear();
    // With no transfer under way, "#PD" among other bytes still ends with PowerDown and a
    // disconnect, but gives no controls back and shows nothing on the monitor.
    handler->Feed("xx#PDyy");
    EXPECT_EQ(End().outcome, TransferOutcome::PowerDown);
    EXPECT_FALSE(End().transferRan);
    EXPECT_FALSE(End().giveControlsBack);
    EXPECT_TRUE(End().statusRed);
    EXPECT_EQ(events, (QStringList{"disconnect", "finished"}));
    EXPECT_TRUE(monitor.isEmpty());
}

TEST_F(Receive, EndMarkThenPowerDownInOneBlock)
{
    const QByteArray r1 = Rec("050319");
    Start();
    // The bytes after the end mark are still searched: the complete transfer ends first, then a
    // second end for the power-down, outside any transfer.
    handler->Feed(r1 + "\r\n\x1A#PD");
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_EQ(ReadAll(ends[0].dataFilePath), Identity() + "\r\n" + Lines({r1}) + "\x1A\r\n");
    EXPECT_EQ(ends[1].outcome, TransferOutcome::PowerDown);
    EXPECT_FALSE(ends[1].transferRan);
}

TEST_F(Receive, BytesAfterTheEndMarkAndLaterBlocksAreNotStored)
{
    const QByteArray r1 = Rec("050319");
    Start();
    // The record after the end mark in the same block is not written into the file.
    FeedAll({r1 + "\r\n" + "\x1A" + Rec("060319") + "\r\n"});
    EXPECT_EQ(ReadAll(End().dataFilePath), Identity() + "\r\n" + Lines({r1}) + "\x1A\r\n");
    const qsizetype shown = monitor.size();
    handler->Feed(Rec("070319") + "\r\n");
    // Blocks after the end are neither stored nor sent to the monitor.
    EXPECT_EQ(monitor.size(), shown); // neither stored nor shown
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(DataFolderFiles(), QStringList{Name() + ".kdf"});
}

TEST_F(Receive, NulBytesAreDropped)
{
    const QByteArray r1 = Rec("050319");
    Start();
    QByteArray first = r1.left(8) + QByteArray(3, '\0') + r1.mid(8) + "\r\n";
    // A block of only NULs shows nothing and does not move the state beyond Requested.
    handler->Feed(QByteArray(4, '\0')); // nothing but NULs: nothing happens
    EXPECT_TRUE(monitor.isEmpty());
    EXPECT_EQ(handler->state(), ReceiveHandler::State::Requested);
    // The three NULs inside the record and the NUL before the end mark are removed, leaving the
    // record whole.
    FeedAll({first, QByteArray("\0\x1A", 2)});
    EXPECT_EQ(End().outcome, TransferOutcome::Complete);
    EXPECT_EQ(ReadAll(End().dataFilePath), Identity() + "\r\n" + Lines({r1}) + "\x1A\r\n");
}

TEST_F(Receive, ProgressStartsAgainAfterItsMaximum)
{
    QByteArray block;
    while (block.size() < 90000) block += Rec("050319") + "\r\n";
    Start();
    FeedAll({block, block, "\x1A"});
    // The identity line is 25 bytes and its CRLF 2, so the first report is 25 + 2 + 90032 = 90059.
    const int first = int(Identity().size() + 2 + block.size());
    // The second block passes kProgressMax, so the bar starts again at 0 before the end mark sets
    // it to its maximum.
    EXPECT_EQ(progress, (std::vector<int>{0, first, 0, 1, ReceiveHandler::kProgressMax}));
    EXPECT_EQ(End().outcome, TransferOutcome::Complete);
}

TEST_F(Receive, InactivityEndsTheTransfer)
{
    // Something arrived: it is kept.
    Start();
    // One whole record and 12 bytes of the next arrive before the silence.
    handler->Feed(Rec("050319") + "\r\n" + Rec("060319").left(12));
    handler->OnInactivityTimeout();
    const TransferEnd& e = End();
    EXPECT_EQ(e.outcome, TransferOutcome::TimedOut);
    EXPECT_TRUE(e.giveControlsBack);
    EXPECT_TRUE(e.incomplete);
    EXPECT_TRUE(e.setButtons && e.buttons.viewCurrent && e.buttons.exportKml);
    // The 12 bytes cut off are kept behind the cut-off comment.
    EXPECT_EQ(ReadAll(e.dataFilePath), "// Incomplete transfer: nothing more arrived from the device.\r\n" + Identity() +
                                             "\r\n" + Lines({Rec("050319"), "// Cut off record: " + Rec("060319").left(12)}) +
                                             "\x1A\r\n");
    EXPECT_TRUE(services.prompter.Saw("stopped sending data"));
    EXPECT_TRUE(services.prompter.Saw(Name() + " [Incomplete].kdf"));
    EXPECT_EQ(Status().Text(), "File download stopped. Incomplete data written to file");
    EXPECT_FALSE(Status().tmrDLStatusFlash.isActive());
    EXPECT_FALSE(handler->Busy());

    // No answer at all.
    ends.clear();
    services.prompter.shown.clear();
    Start();
    // No byte had arrived, so no file is written and the message says the device did not answer.
    handler->OnInactivityTimeout();
    EXPECT_EQ(End().outcome, TransferOutcome::TimedOut);
    EXPECT_TRUE(End().dataFilePath.isEmpty());
    EXPECT_FALSE(End().setButtons);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"The device did not answer the transfer request."});
    // The incomplete file from the first part is still there.
    EXPECT_EQ(DataFolderFiles(), QStringList{Name() + " [Incomplete].kdf"});

    // Once idle the timer has nothing to end.
    ends.clear();
    // A timeout while idle ends nothing.
    handler->OnInactivityTimeout();
    EXPECT_TRUE(ends.empty());
}

TEST_F(Receive, InactivityTimerRunsOnTheEventLoop)
{
    // A 20 ms timeout lets the real timer fire within the test.
    handler->SetInactivityTimeout(20);
    EXPECT_EQ(handler->InactivityTimeout(), 20);
    Start();
    handler->Feed(Rec("050319") + "\r\n");
    QEventLoop loop;
    QObject::connect(handler.get(), &ReceiveHandler::finished, &loop, &QEventLoop::quit);
    // The timer is expected to end the transfer; the single shot only stops a hang.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a safety net, not a measurement
    loop.exec();
    EXPECT_EQ(End().outcome, TransferOutcome::TimedOut);
}

TEST_F(Receive, PortErrors)
{
    // An error on a port that stays open ends the transfer but leaves the device connected.
    Start();
    handler->Feed(Rec("050319") + "\r\n");
    // A port error during a transfer keeps the data, names the error code first in its message and
    // asks for no disconnect.
    handler->HandlePortError(9);
    EXPECT_EQ(End().outcome, TransferOutcome::PortError);
    EXPECT_EQ(events, QStringList{"finished"});
    EXPECT_TRUE(End().incomplete);
    EXPECT_TRUE(End().giveControlsBack);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.Texts()[0].startsWith("Comms error: 9\r\n\r\n"));
    EXPECT_TRUE(QFile::exists(End().dataFilePath));

    // Outside a transfer: the bare message.
    ends.clear();
    events.clear();
    services.prompter.shown.clear();
    // Outside a transfer only the bare error line is shown.
    handler->HandlePortError(1006);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"Comms error: 1006"});
    EXPECT_FALSE(End().transferRan);
    EXPECT_FALSE(End().giveControlsBack);
    EXPECT_EQ(events, QStringList{"finished"});
}

TEST_F(Receive, PortGoneKeepsWhatArrivedWithoutAskingToDisconnect)
{
    Start();
    const QByteArray rec = Rec("050319") + "\r\n";
    handler->Feed(rec);
    // The message passed in begins the text shown.
    handler->EndOnPortGone("Lost.");
    EXPECT_EQ(End().outcome, TransferOutcome::PortGone);
    EXPECT_EQ(events, QStringList{"finished"}); // the link has disconnected already
    EXPECT_TRUE(End().incomplete);
    EXPECT_TRUE(End().giveControlsBack);
    EXPECT_EQ(ReadAll(End().dataFilePath),
              "// Incomplete transfer: the connection to the device ended.\r\n" + Identity() + "\r\n" + rec + "\x1A\r\n");
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.Texts()[0].startsWith("Lost.\r\n\r\n"));
    EXPECT_EQ(Status().Text(), "File download stopped. Incomplete data written to file");

    // Nothing under way: nothing happens. Quiet: the data is kept and nothing is shown.
    ends.clear();
    services.prompter.shown.clear();
    // With nothing under way, a lost port signals nothing.
    handler->EndOnPortGone("Lost.");
    EXPECT_TRUE(ends.empty());
    Start();
    handler->Feed(rec);
    // The quiet form keeps the data in an incomplete file but shows no message.
    handler->EndOnPortGone("Closing.", true);
    EXPECT_TRUE(End().incomplete);
    EXPECT_TRUE(QFile::exists(End().dataFilePath));
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_EQ(handler->state(), ReceiveHandler::State::Idle);
}

TEST_F(Receive, BlocksWithNothingUnderWayAreDropped)
{
    // With no transfer or capture under way a block, end mark included, is dropped without any
    // signal.
    handler->Feed(Rec("050319") + "\r\n\x1A");
    EXPECT_TRUE(monitor.isEmpty());
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(DataFolderFiles().isEmpty());
}

TEST_F(Receive, SelfTestCapture)
{
    int captured = 0;
    QObject::connect(handler.get(), &ReceiveHandler::selfTestCaptured, [&] { ++captured; });
    ASSERT_TRUE(handler->BeginSelfTestCapture(App().DataPath));
    EXPECT_TRUE(handler->CapturingSelfTest());
    // A file of the capture's own, made empty in the data folder.
    const QString capture = handler->SelfTestCapturePath();
    EXPECT_TRUE(QFileInfo(capture).fileName().startsWith("~LastSTPass-")) << capture.toStdString();
    EXPECT_TRUE(capture.endsWith(".tmp"));
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(capture).fileName()});
    // A running capture makes a transfer start Busy.
    EXPECT_EQ(session->StartTransferByDate(QDate(2019, 3, 5), QDate(2019, 3, 7), Setup()),
              TransferSession::StartResult::Busy);

    const QByteArray r1 = Rec("050319");
    handler->Feed(r1 + "\r\n" + r1.left(4));
    EXPECT_EQ(captured, 0);
    EXPECT_EQ(ReadAll(capture), r1 + "\r\n" + r1.left(4)); // on disk as it arrives
    // The end mark arrives with "tail" after it in the same block.
    handler->Feed(r1.mid(4) + "\r\n\x1Atail");
    EXPECT_EQ(captured, 1);
    EXPECT_FALSE(handler->CapturingSelfTest());
    // Read back at the end mark, and the file is gone.
    EXPECT_EQ(handler->SelfTestAnswer(), r1 + "\r\n" + r1 + "\r\n\x1Atail");
    EXPECT_TRUE(DataFolderFiles().isEmpty());
    EXPECT_TRUE(monitor.isEmpty());
    EXPECT_TRUE(ends.empty());

    // Blocks after the capture ended do not change the answer or make a file.
    handler->Feed("later");
    EXPECT_EQ(handler->SelfTestAnswer(), r1 + "\r\n" + r1 + "\r\n\x1Atail");
    EXPECT_TRUE(DataFolderFiles().isEmpty());
}

// A capture file that cannot be written is told once; the capture still ends at the end mark and
// says it failed, and the transfer path never sees the rest of the reply.
TEST_F(Receive, SelfTestCaptureWriteFailureIsReported)
{
    int captured = 0, failed = 0;
    QObject::connect(handler.get(), &ReceiveHandler::selfTestCaptured, [&] { ++captured; });
    QObject::connect(handler.get(), &ReceiveHandler::selfTestCaptureFailed, [&] { ++failed; });
    ASSERT_TRUE(handler->BeginSelfTestCapture(App().DataPath));
    const QString capture = handler->SelfTestCapturePath();
    ASSERT_TRUE(kx::test::FillDiskUnder(App().DataPath)); // every write fails: no space left
    // Both blocks fail to be written, but the message is shown only once.
    handler->Feed(Rec("050319") + "\r\n");
    handler->Feed(Rec("060319") + "\r\n");
    EXPECT_TRUE(handler->CapturingSelfTest());
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text,
              "The self-test results could not be written to the file '" + capture +
                  "': the disk is full. Free some space and try again. The results are incomplete, so no "
                  "certificate is made from them.");
    // The end mark still ends the capture, and it is reported as failed rather than captured.
    handler->Feed("\x1A");
    EXPECT_FALSE(handler->CapturingSelfTest());
    EXPECT_EQ(captured, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(Log().contains("could not be written"));
    EXPECT_TRUE(DataFolderFiles().isEmpty());
}

// A temporary file that cannot be trimmed (here its handle is a pipe) is reported, not ignored.
TEST_F(Receive, TrimFailureIsReported)
{
    Start();
    const QString pipe = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(kx::test::PutInPlaceOf(kx::test::OpenDescriptorIn(App().DataPath), pipe.toLocal8Bit().constData(),
                                       O_RDWR));
    // The "#PD" is split over two feeds, so the power-down is only found with the second.
    handler->Feed(Rec("050319") + "\r\n#P");
    handler->Feed("D");
    EXPECT_EQ(End().outcome, TransferOutcome::PowerDown);
    EXPECT_TRUE(services.prompter.Saw("could not be trimmed"));
    EXPECT_TRUE(Log().contains("could not be trimmed"));
    EXPECT_TRUE(DataFolderFiles().isEmpty());
}

TEST_F(Receive, FailedWriteKeepsTheReceivedData)
{
    // A data file name that cannot be made.
    const WriteOutRequest target{{}, App().DataPath, "no such folder/x.kdf", "05-03-19", DeviceKind::Locator, {}, {}};
    // Starts the handler directly, without the session sending a request.
    ASSERT_TRUE(handler->BeginTransfer(target, QString::fromLatin1(Identity())));
    const QString temp = handler->Target().tempPath;
    handler->Feed(Rec("050319") + "\r\n\x1A");
    EXPECT_EQ(End().outcome, TransferOutcome::WriteFailed);
    EXPECT_TRUE(End().giveControlsBack);
    // Kept under a name of its own that says so, named in the message.
    const QString unsaved = App().DataPath + "/~tmp-unsaved-" + QFileInfo(temp).fileName().mid(5);
    EXPECT_TRUE(services.prompter.Saw("could not be written"));
    EXPECT_TRUE(services.prompter.Saw("The data received is kept in '" + unsaved + "'."));
    EXPECT_EQ(DataFolderFiles(), QStringList{QFileInfo(unsaved).fileName()});
    // The kept file ends at the end mark, with no CRLF after it.
    EXPECT_EQ(ReadAll(unsaved), Identity() + "\r\n" + Lines({Rec("050319")}) + "\x1A");
}

// A disk full from the first block: the transfer stops once, names the full disk, and leaves no
// file, for nothing had arrived; later blocks are dropped.
TEST_F(Receive, AFullDiskFromTheFirstBlockStopsOnceAndLeavesNothing)
{
    Start();
    ASSERT_TRUE(kx::test::FillDiskUnder(App().DataPath));
    handler->Feed(Rec("050319") + "\r\n");
    // The second block, end mark included, is dropped, so the failure is reported once.
    handler->Feed(Rec("060319") + "\r\n\x1A");
    EXPECT_EQ(End().outcome, TransferOutcome::WriteFailed);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "The received data could not be written to the temporary file: the "
                                               "disk is full. Free some space and try again.");
    EXPECT_TRUE(DataFolderFiles().isEmpty());
    EXPECT_EQ(Status().Text(), "File download stopped.");
}

TEST_F(Receive, TwoTransfersInOneSecondGetTwoFiles)
{
    for (int i = 0; i < 2; ++i) {
        Start();
        handler->Feed(Rec("050319") + "\r\n\x1A");
    }
    ASSERT_EQ(ends.size(), 2u);
    // The fixed clock gives both transfers the same name, so the second gets " (2)" rather than
    // overwriting the first.
    EXPECT_EQ(ends[1].dataFilePath, DataFile(Name() + " (2).kdf"));
    EXPECT_EQ(DataFolderFiles(), (QStringList{Name() + " (2).kdf", Name() + ".kdf"}));
    EXPECT_EQ(Status().Text(), "File '" + DataFile(Name() + " (2).kdf") + "' successfully opened");
}

// What stands at the names the stream and the self-test answer once had is never opened: a
// named pipe (opening it for writing would wait for a reader), a link to a file elsewhere (it
// would be emptied and written through) or a dangling link (its target would be made). The
// transfer and the capture work beside them and leave them as they were.
TEST_F(Receive, WhatStandsAtTheOldNamesIsLeftAlone)
{
    enum class Thing { Pipe, Link, Dangling };
    const struct {
        const char* name;
        Thing thing;
    } rows[] = {{"named pipe", Thing::Pipe}, {"link to a file elsewhere", Thing::Link}, {"dangling link", Thing::Dangling}};
    const QString elsewhere = dir.path() + "/elsewhere.kdf";
    const QByteArray earlier = "U,ARQ4,1\r\n" + Rec("010319") + "\r\n\x1A\r\n";
    int captured = 0;
    QObject::connect(handler.get(), &ReceiveHandler::selfTestCaptured, [&] { ++captured; });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        StartRow();
        // StartRow has emptied the folder and started a transfer; it is cancelled so that the
        // files can be placed at the old names before the real start below.
        handler->CancelTransfer();
        QFile::remove(elsewhere);
        const QStringList oldNames = {DataFile("~tmp"), DataFile("~LastSTPass.tmp")};
        for (const QString& old : oldNames) {
            switch (r.thing) {
            // A named pipe at each old name.
            case Thing::Pipe: ASSERT_EQ(::mkfifo(QFile::encodeName(old).constData(), 0600), 0); break;
            case Thing::Link:
                ASSERT_TRUE(WriteAll(elsewhere, earlier));
                ASSERT_TRUE(QFile::link(elsewhere, old));
                break;
            // A link to a file that does not exist.
            case Thing::Dangling: ASSERT_TRUE(QFile::link(elsewhere, old)); break;
            }
        }
        const auto leftAlone = [&] {
            for (const QString& old : oldNames) {
                const QFileInfo at(old);
                EXPECT_EQ(at.isSymLink(), r.thing != Thing::Pipe) << old.toStdString();
                if (r.thing == Thing::Pipe) {
                    EXPECT_FALSE(at.isFile() || at.isDir()) << old.toStdString();
                }
            }
            if (r.thing == Thing::Link) {
                EXPECT_EQ(ReadAll(elsewhere), earlier);
            } else {
                EXPECT_FALSE(QFileInfo::exists(elsewhere));
            }
        };

        Start();
        handler->Feed(Rec("050319") + "\r\n\x1A");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(End().outcome, TransferOutcome::Complete);
        EXPECT_EQ(ReadAll(End().dataFilePath), Identity() + "\r\n" + Lines({Rec("050319")}) + "\x1A\r\n");

        const int before = captured;
        ASSERT_TRUE(handler->BeginSelfTestCapture(App().DataPath));
        handler->Feed(Rec("060319") + "\r\n\x1A");
        EXPECT_EQ(captured, before + 1);
        EXPECT_EQ(handler->SelfTestAnswer(), Rec("060319") + "\r\n\x1A");

        leftAlone();
        // System entries are listed too, so the pipes show up; the old names are still there
        // beside the new data file.
        EXPECT_EQ(QDir(App().DataPath).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                 QDir::Name),
                  (QStringList{Name() + ".kdf", "~LastSTPass.tmp", "~tmp"}));
        // Cleared so the next row can place its own things at these names.
        for (const QString& old : oldNames) QFile::remove(old);
    }
}

// Two transfers at once into one data folder, as two copies of the program with a device each
// make them: each data file holds exactly its own device's identity and records, under its own
// device's name, and nothing else is left.
TEST_F(Receive, TwoTransfersAtOnceIntoOneFolderKeepTheirOwnRecords)
{
    ReceiveHandler other;
    std::vector<TransferEnd> otherEnds;
    QObject::connect(&other, &ReceiveHandler::finished, [&](const TransferEnd& e) { otherEnds.push_back(e); });
    // The second session's send always succeeds; it gets no DTR or clear-input functions.
    TransferSession otherSession(other, {[](const QByteArray&) { return true; }, {}, {}});
    const DeviceFields b = {"ARQ4", "87654321", "Team B"};

    Start();
    ASSERT_EQ(otherSession.StartTransferByDate(QDate(2019, 3, 5), QDate(2019, 3, 7),
                                               {b, DeviceKind::Locator, "Locator", App().DataPath}),
              TransferSession::StartResult::Started);
    // Each handler works in its own temporary file, so the interleaved blocks cannot mix.
    EXPECT_NE(handler->Target().tempPath, other.Target().tempPath);

    QByteArray streamA, streamB;
    for (int i = 0; i < 400; ++i) {
        streamA += Rec("050319", 'P') + "\r\n";
        streamB += Rec("060319", 'F') + "\r\n";
    }
    const std::vector<QByteArray> blocksA = Chunks(streamA + "\x1A", 1, 700), blocksB = Chunks(streamB + "\x1A", 2, 700);
    // Block by block in turn; the second device finishes first.
    for (size_t i = 0; i < std::max(blocksA.size(), blocksB.size()); ++i) {
        if (i < blocksB.size()) other.Feed(blocksB[i]);
        if (i < blocksA.size()) handler->Feed(blocksA[i]);
    }
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_EQ(otherEnds.size(), 1u);
    const QString nameB = b.serialNo + " " + b.model + " " + b.user + " [From 05-03-19 to 07-03-19] [" + kStamp + "]";
    EXPECT_EQ(ends[0].outcome, TransferOutcome::Complete);
    EXPECT_EQ(otherEnds[0].outcome, TransferOutcome::Complete);
    EXPECT_EQ(ends[0].dataFilePath, DataFile(Name() + ".kdf"));
    EXPECT_EQ(otherEnds[0].dataFilePath, DataFile(nameB + ".kdf"));
    EXPECT_EQ(ReadAll(ends[0].dataFilePath), Identity() + "\r\n" + streamA + "\x1A\r\n");
    // The second device's identity line is built by hand in the same user, model, serial order as
    // Identity.
    EXPECT_EQ(ReadAll(otherEnds[0].dataFilePath), "Team B,ARQ4,87654321\r\n" + streamB + "\x1A\r\n");
    ASSERT_TRUE(ends[0].fields && otherEnds[0].fields);
    EXPECT_EQ(ends[0].fields->serialNo, "12345678");
    EXPECT_EQ(otherEnds[0].fields->serialNo, "87654321");
    EXPECT_EQ(DataFolderFiles(), (QStringList{Name() + ".kdf", nameB + ".kdf"}));
    Status().StopTransferFlash();
}

// Two self-test queries at once into one data folder: each answer is its own device's.
TEST_F(Receive, TwoSelfTestCapturesAtOnceKeepTheirOwnAnswers)
{
    ReceiveHandler other;
    int capturedA = 0, capturedB = 0;
    QObject::connect(handler.get(), &ReceiveHandler::selfTestCaptured, [&] { ++capturedA; });
    QObject::connect(&other, &ReceiveHandler::selfTestCaptured, [&] { ++capturedB; });
    ASSERT_TRUE(handler->BeginSelfTestCapture(App().DataPath));
    ASSERT_TRUE(other.BeginSelfTestCapture(App().DataPath));
    // Each capture has a file of its own.
    EXPECT_NE(handler->SelfTestCapturePath(), other.SelfTestCapturePath());
    const QByteArray a = Lines({Rec("050319", 'P'), Rec("050319", 'F')}) + "\x1A";
    const QByteArray b = Lines({Rec("050319", 'B')}) + "\x1A";
    other.Feed(b.left(10));
    handler->Feed(a.left(40));
    // The second capture reaches its end mark while the first is still partway through its answer.
    other.Feed(b.mid(10)); // the second finishes first
    EXPECT_EQ(capturedB, 1);
    EXPECT_EQ(capturedA, 0);
    EXPECT_TRUE(handler->CapturingSelfTest());
    handler->Feed(a.mid(40));
    EXPECT_EQ(capturedA, 1);
    EXPECT_EQ(handler->SelfTestAnswer(), a);
    EXPECT_EQ(other.SelfTestAnswer(), b);
    EXPECT_TRUE(DataFolderFiles().isEmpty());
}

// The temporary file is removed, or its folder renamed, while the transfer runs: what arrived is
// read back through the file held open, the data file is still written, and every path told
// is one that exists.
TEST_F(Receive, TemporaryFileRemovedOrFolderRenamedDuringTheTransfer)
{
    enum class Change { RemoveTemp, RenameFolder, RenameFolderAndMakeItAgain, RemoveFolder };
    const struct {
        const char* name;
        Change change;
        bool cut; // the device goes away instead of finishing
    } rows[] = {{"temporary file removed", Change::RemoveTemp, false},
                {"temporary file removed, transfer cut", Change::RemoveTemp, true},
                {"data folder renamed", Change::RenameFolder, false},
                {"data folder renamed, transfer cut", Change::RenameFolder, true},
                {"data folder renamed and made again", Change::RenameFolderAndMakeItAgain, false},
                {"data folder removed", Change::RemoveFolder, false}};
    const QString data = App().DataPath;
    const QString moved = dir.path() + "/Data moved";
    const QByteArray records = Lines({Rec("050319"), Rec("060319")});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Both folders are made new for each row, since some rows move or remove the data folder.
        QDir(moved).removeRecursively();
        QDir(data).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data));
        StartRow();
        handler->Feed(records);
        switch (r.change) {
        case Change::RemoveTemp: ASSERT_TRUE(QFile::remove(handler->Target().tempPath)); break;
        case Change::RenameFolder: ASSERT_TRUE(QDir().rename(data, moved)); break;
        case Change::RenameFolderAndMakeItAgain:
            ASSERT_TRUE(QDir().rename(data, moved));
            ASSERT_TRUE(QDir().mkpath(data));
            break;
        case Change::RemoveFolder: ASSERT_TRUE(QDir(data).removeRecursively()); break;
        }
        // Half of the rows lose the device instead of reading the end mark.
        if (r.cut) handler->EndOnPortGone("The device went away.");
        else handler->Feed(Rec("070319") + "\r\n\x1A");
        const TransferEnd& e = End();
        // Only a renamed folder moves the file; a folder made again at the old path receives it
        // there.
        const QString written = r.change == Change::RenameFolder ? moved : data;
        const QString name = r.cut ? Name() + " [Incomplete].kdf" : Name() + ".kdf";
        const QString shown = services.prompter.Texts().join('|');
        if (r.change == Change::RemoveFolder) {
            // Nowhere to write: the message says so truly, and names no file.
            EXPECT_EQ(e.outcome, TransferOutcome::WriteFailed);
            EXPECT_TRUE(e.dataFilePath.isEmpty());
            EXPECT_TRUE(shown.contains("The data folder '" + data + "' is no longer there.")) << shown.toStdString();
            EXPECT_TRUE(shown.contains("The data received could not be kept")) << shown.toStdString();
            EXPECT_FALSE(shown.contains("kept in")) << shown.toStdString();
            // With the folder gone, nothing else here applies.
            continue;
        }
        EXPECT_EQ(e.dataFilePath, written + "/" + name);
        const QByteArray expected = r.cut ? "// Incomplete transfer: the connection to the device ended.\r\n" +
                                                Identity() + "\r\n" + records + "\x1A\r\n"
                                          : Identity() + "\r\n" + records + Lines({Rec("070319")}) + "\x1A\r\n";
        EXPECT_EQ(ReadAll(e.dataFilePath), expected);
        EXPECT_EQ(QDir(written).entryList(QDir::Files | QDir::Hidden), QStringList{name}); // nothing else left
        if (r.change == Change::RenameFolder) {
            // Told where the file went, since the data folder is gone.
            EXPECT_TRUE(shown.contains("The data folder '" + data + "' is no longer there: the data file was written "
                                       "in '" + moved + "'"))
                << shown.toStdString();
            if (r.cut) {
                EXPECT_TRUE(shown.contains("saved in the file '" + e.dataFilePath + "'")) << shown.toStdString();
            }
        } else if (r.cut) {
            EXPECT_TRUE(shown.contains("saved in the file '" + e.dataFilePath + "'")) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            EXPECT_EQ(Status().Text(), "File '" + e.dataFilePath + "' successfully opened");
        }
        if (r.change == Change::RenameFolderAndMakeItAgain) {
            EXPECT_TRUE(QDir(moved).entryList(QDir::Files | QDir::Hidden).isEmpty()); // the temporary file is gone
        }
    }
    // The data folder is put back for the tests that follow.
    QDir(moved).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(data));
}

// The temporary file is removed during the transfer and the data file cannot be written (the disk
// is full for it): what arrived is copied out of the file held open into a file of its own, and
// the message and the log name that file.
TEST_F(Receive, RemovedTemporaryFileIsKeptWhenTheDataFileCannotBeWritten)
{
    Start();
    const QByteArray records = Lines({Rec("050319"), Rec("060319")});
    handler->Feed(records);
    ASSERT_TRUE(QFile::remove(handler->Target().tempPath));
    // From here on saves into the data folder find the disk full; filled counts how many were
    // refused.
    kx::test::FullDiskForSaves full(App().DataPath);
    handler->Feed("\x1A");
    EXPECT_EQ(End().outcome, TransferOutcome::WriteFailed);
    EXPECT_EQ(full.filled(), 1);
    const QStringList files = DataFolderFiles();
    ASSERT_EQ(files.size(), 1) << files.join('|').toStdString();
    EXPECT_TRUE(files[0].startsWith("~tmp-unsaved-"));
    const QString kept = DataFile(files[0]);
    // The copy holds what the open temporary file had, ending at the end mark.
    EXPECT_EQ(ReadAll(kept), Identity() + "\r\n" + records + "\x1A");
    EXPECT_EQ(services.prompter.Texts(),
              QStringList{"The data file could not be written: the disk is full. Free some space and try again.\r\n\r\n"
                          "The temporary file was removed during the transfer; the data received is kept in '" +
                          kept + "'."});
    EXPECT_TRUE(Log().contains(kept));
}

// The link's state follows a data file's identity line as far as the line tells it.
TEST_F(DataEnv, LinkStateTakesWhatAFileHeaderTells)
{
    LinkState a;
    a.identity = {"M", "S", "U"};
    a.kind = DeviceKind::Transmitter;
    a.kindText = "Transmitter";

    // Too few fields: the kind follows the line, the identity stays.
    const QString shortLine = DataFile("s.kdf");
    ASSERT_TRUE(WriteAll(shortLine, "Bob,ARQ4\r\n\x1A\r\n"));
    const std::optional<DataFileHeader> partial = ReadDataFileHeader(shortLine);
    ASSERT_TRUE(partial);
    a.TakeFileHeader(*partial);
    EXPECT_FALSE(a.Transmitter());
    EXPECT_EQ(a.kindText, "Locator");
    EXPECT_EQ(a.identity.user, "U");
    EXPECT_EQ(a.identity.model, "M");
    EXPECT_EQ(a.identity.serialNo, "S");

    // A whole line: the kind, its word and the identity.
    const QString whole = DataFile("g.kdf");
    // The comment line is skipped, and "G," marks a signal generator whose identity fields all
    // come from the line.
    ASSERT_TRUE(WriteAll(whole, "// note\r\nG,Ann,TKW,00005678\r\n0503191430071A00\r\n\x1A\r\n"));
    a.TakeFileHeader(*ReadDataFileHeader(whole));
    EXPECT_EQ(a.kind, DeviceKind::SignalGenerator);
    EXPECT_EQ(a.kindText, "TKW");
    EXPECT_EQ(a.identity.user, "Ann");
    EXPECT_EQ(a.identity.model, "TKW");
    EXPECT_EQ(a.identity.serialNo, "00005678");
}
