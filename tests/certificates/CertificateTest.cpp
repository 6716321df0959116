// The two certificates as files: their names, pages, protection and failures, checked with the
// readers a user has.
#include "CertTestSupport.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/MakerDetails.h"
#include "common/FullDisk.h"
#include "common/PipeWatch.h"
#include "common/doubles/TestServices.h"
#include "platform/Services.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <functional>
#include <memory>
#include <optional>
#include <locale>

using namespace kx;
using namespace kx::certtest;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

// The maker's and the centre's logos come from the assets folder beside the test sources, whose
// path the build passes in as KX_TEST_SOURCE_DIR.
const QString kAssets = QStringLiteral(KX_TEST_SOURCE_DIR "/../assets");

// Each test starts from a full certificate input whose output goes to a fresh temporary folder.
// The fake clock and in.made hold the same moment, so expected file names can be written out in
// full.
class CertificateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later path is built from dir, so a folder that could not be made stops the test
        // here.
        ASSERT_TRUE(dir.isValid());
        services.clock.Set(made);
        in.model = "ARQ4";
        in.serial = "00012345";
        in.user = "Kestrix Test";
        // The device gives the date with slashes and the time with colons. File names show both
        // with dashes ("05-12-26 10-15-30"), while the certificate's sentence keeps them as given.
        in.test = {"05/12/26", "10:15:30"};
        in.made = made;
        // Certs does not exist yet, so the writer has to make it;
        // FailuresAreReportedAndLeaveNoFile covers the case where it cannot.
        in.certsFolder = dir.filePath("Certs");
        in.makerLogo = kAssets + "/logo.jpg";
        in.centreLogo = kAssets + "/logoa.jpg";
        in.signature = dir.filePath("s.jpg"); // none unless a test writes one
        in.centreLines = {"Northern Cable Services", "Unit 7", "Mill Lane", "Fictonvale", "unused line", "ZZ99 4AB",
                          "England", "020 7946 0200", "020 7946 0201", "service@ncs.example", "www.ncs.example",
                          "https://www.ncs.example/"};
    }
    // Writes with the test prompter, so any box the writer shows is recorded in
    // services.prompter.shown.
    CertificateResult Write(CertificateKind kind)
    {
        CertificateResult r = WriteCertificate(kind, in, &services.prompter);
        // EXPECT rather than ASSERT, so a failed write is reported and the result is still
        // returned to tests that go on to read r.path.
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        // KX_KEEP_CERTIFICATES=<folder> keeps a copy to look at (the screenshots come from there).
        const QString keep = qEnvironmentVariable("KX_KEEP_CERTIFICATES");
        // Only a finished certificate is copied; a failed copy is ignored.
        if (!keep.isEmpty() && r.ok) QFile::copy(r.path, QDir(keep).filePath(QFileInfo(r.path).fileName()));
        return r;
    }
    // The page's content stream.
    static QByteArray Content(const QByteArray& pdf)
    {
        // Skips the 8 bytes of "stream\r\n" and takes everything up to the next "endstream". Only
        // the first stream in the file is read, and the tests treat it as the page's content.
        const qsizetype s = pdf.indexOf("stream\r\n") + 8;
        return pdf.mid(s, pdf.indexOf("endstream", s) - s);
    }

    // 13 December 2026 at 04:55:10, which file names show as "13-12-26 04-55-10" (day, month,
    // two-digit year).
    const QDateTime made{QDate(2026, 12, 13), QTime(4, 55, 10)};
    TestServices services;
    QTemporaryDir dir;
    CertificateInput in;
};

} // namespace

// Only the name builder is called here, so no fonts or tools are needed.
TEST_F(CertificateTest, FileNameHoldsSerialTestAndCreation)
{
    EXPECT_EQ(CertificateFileName(CertificateKind::System, "12345", {"05/12/26", "10:15:30"}, made),
              "12345 System Validation Cert [For 05-12-26 10-15-30][Created 13-12-26 04-55-10].pdf");
    // The serial is trimmed of blanks before it goes into the name: "  12345 " becomes "12345".
    EXPECT_EQ(CertificateFileName(CertificateKind::Calibration, "  12345 ", {"05/12/26", "10:15:30"}, made),
              "12345 Calibration Validation Cert [For 05-12-26 10-15-30][Created 13-12-26 04-55-10].pdf");
    // Device text never leads into another folder, nor makes a hidden file.
    EXPECT_EQ(CertificateFileName(CertificateKind::System, QString("../a/b") + QChar(0), {"05/1/26", "10:15:30"}, made),
              "__-a-b System Validation Cert [For 05-1-26 10-15-30][Created 13-12-26 04-55-10].pdf");
}

TEST_F(CertificateTest, SystemCertificateReadsRight)
{
    // Text checks need the standard font metrics, then qpdf for structure and pdftotext for
    // reading.
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("qpdf");
    KX_REQUIRE_TOOL("pdftotext");
    const CertificateResult r = Write(CertificateKind::System);
    // The name starts with the full, untrimmed-free serial "00012345" (leading zeros kept) and
    // lands directly in certsFolder.
    EXPECT_EQ(r.path, QDir(in.certsFolder).filePath(
                          "00012345 System Validation Cert [For 05-12-26 10-15-30][Created 13-12-26 04-55-10].pdf"));
    ExpectQpdfClean(r.path);
    const QString text = PdfText(r.path);
    // pdftotext output is simplified, so each phrase is matched with single blanks. The long
    // sentence spans two printed lines ("…its calibration" / "validation on…"), so each line is
    // checked on its own.
    for (const char* part : {"KESTRIX INTERNATIONAL LTD", "System Validation Certificate", "Model Number: ARQ4",
                             "Serial Number: 00012345", "User Name: Kestrix Test",
                             "The ARQ4, serial number 00012345 successfully passed its calibration",
                             "validation on 05/12/26 at 10:15:30",
                             "Kestrix International Ltd certifies that this locator meets the performance",
                             "requirements of Test Specification B7/322/7190 - RQ4 Range Self Test Specification.",
                             "On behalf of Kestrix International Ltd", "Kestrix Customer Services Manager"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    // The maker's contact block is the program's one block of those details.
    const MakerDetails& m = Maker();
    // The labels "Tel. ", "Fax ", "email " and "web " sit before their values in the extracted
    // text.
    for (const QString& part : {m.name, m.address1, m.address2, m.address3, m.country, "Tel. " + m.telephone,
                                "Fax " + m.fax, "email " + m.email, "web " + m.web})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    const QByteArray pdf = ReadAll(r.path);
    // The document information title, two link targets and the viewer preferences are checked in
    // the raw file bytes, not in the extracted text.
    EXPECT_TRUE(pdf.contains("/Title (Kestrix Locator System Validation Certificate)"));
    EXPECT_TRUE(pdf.contains("/URI (https://www.kestrix.example/products)"));
    EXPECT_TRUE(pdf.contains("/URI (" + m.productWeb.toLatin1() + ")"));
    EXPECT_TRUE(pdf.contains("/HideMenubar true\r\n/HideToolbar true"));
    // The contact labels in red, one logo and no signature image without the file.
    EXPECT_TRUE(Content(pdf).contains("q 1.000 0.000 0.000 rg \r\n%DEBUT_TEXT/%\r\nBT\r\n231.00 802.00 Td"));
    // ImgJPEG1 is the maker's logo. ImgJPEG2 would be the signature, and s.jpg was never written.
    EXPECT_TRUE(pdf.contains("/ImgJPEG1 "));
    EXPECT_FALSE(pdf.contains("/ImgJPEG2 "));
    // Finished files are read-only.
    // (WriteUser says what this user may do, which for root is everything.)
    EXPECT_EQ(QFile::permissions(r.path) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A certificate written without trouble shows no box.
    EXPECT_TRUE(services.prompter.shown.empty()) << services.prompter.Texts().join('\n').toStdString();
}

TEST_F(CertificateTest, DeviceWordsAndTestDocuments)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("pdftotext");
    struct Case {
        QString model;
        bool transmitter, generator;
        const char* word;
        const char* testDocument;
    };
    // A transmitter flag gives "transmitter", a signal-generator flag gives the model name itself
    // ("TKW"), and anything else gives "locator". The document follows the model: ARQ4, EVN and
    // TKW name the RQ4 one, BRQ2 the RQ2 one, and the unknown XY a generic sentence.
    const Case cases[] = {
        {"EVN", true, false, "transmitter", "B7/322/7190 - RQ4 Range Self Test Specification."},
        {"TKW", false, true, "TKW", "B7/322/7190 - RQ4 Range Self Test Specification."},
        {"ARQ4", false, false, "locator", "B7/322/7190 - RQ4 Range Self Test Specification."},
        {"BRQ2", false, false, "locator", "B7/318/2046 - RQ2 Range Self Test Specification."},
        {"XY", false, false, "locator", "requirements of its Self Test Specification."},
    };
    for (const Case& c : cases) {
        in.model = c.model;
        in.isTransmitter = c.transmitter;
        in.isSignalGenerator = c.generator;
        // Every pass writes at the same moment; later files in the same second get a " (n)"
        // suffix, so no pass overwrites another.
        const QString text = PdfText(Write(CertificateKind::System).path);
        EXPECT_TRUE(text.contains(QString("certifies that this ") + c.word + " meets")) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.testDocument))) << text.toStdString();
    }
}

TEST_F(CertificateTest, SerialTrimmedInNameAndSentenceButShownAsIs)
{
    KX_REQUIRE_CORE_FONTS();
    // Leading and trailing blanks show how each place treats the serial.
    in.serial = "  12345 ";
    const CertificateResult r = Write(CertificateKind::System);
    EXPECT_TRUE(QFileInfo(r.path).fileName().startsWith("12345 System Validation Cert [For "));
    const QByteArray content = Content(ReadAll(r.path));
    // The serial field shows the serial exactly as given, blanks included.
    EXPECT_TRUE(content.contains("(  12345 ) Tj"));
    // The sentence holds the trimmed serial followed by two blanks. The raw content stream is read
    // here because pdftotext plus simplified() would fold those blanks.
    EXPECT_TRUE(content.contains("(The ARQ4, serial number 12345  successfully passed its calibration) Tj"));
}

TEST_F(CertificateTest, CalibrationCertificateCarriesTheCentre)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("qpdf");
    KX_REQUIRE_TOOL("pdftotext");
    // A user name made only of blanks is printed as "Not entered".
    in.user = "   ";
    const CertificateResult r = Write(CertificateKind::Calibration);
    EXPECT_TRUE(QFileInfo(r.path).fileName().startsWith("00012345 Calibration Validation Cert [For 05-12-26 10-15-30]"));
    ExpectQpdfClean(r.path);
    const QString text = PdfText(r.path);
    // The centre's address drops the fifth line. The sentence gives the date without the time
    // ("validation on 05/12/26."), and the centre's name is followed by " ," with a blank.
    for (const char* part :
         {"Northern Cable Services", "Unit 7", "Mill Lane", "Fictonvale", "ZZ99 4AB", "England", "Tel. 020 7946 0200",
          "Fax 020 7946 0201", "email service@ncs.example", "web www.ncs.example", "Calibration Validation Certificate",
          "Model Number: ARQ4", "Serial Number: 00012345", "User Name: Not entered",
          "The ARQ4, serial number 00012345 successfully passed its calibration", "validation on 05/12/26.",
          "Northern Cable Services , as a Kestrix approved service centre, certifies",
          "that this Locator meets the performance requirements of Kestrix International Ltd",
          "Test Specification B7/322/7190."})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("unused line"));
    const QByteArray pdf = ReadAll(r.path);
    EXPECT_TRUE(pdf.contains("/Title (Kestrix Calibration Validation Certificate)"));
    // The centre's twelfth line, a full https address, becomes a link target.
    EXPECT_TRUE(pdf.contains("/URI (https://www.ncs.example/)"));
    // A bare address names no scheme a reader may open: it is shown, not linked.
    EXPECT_FALSE(pdf.contains("/URI (service@ncs.example)"));
    // The calibration certificate has no red fill at all.
    EXPECT_FALSE(Content(pdf).contains("1.000 0.000 0.000 rg")); // black labels
}

// The centre's e-mail, web and logo lines become link targets only for the web and mail, written
// without the blanks around the line; every other line is shown as plain text and opens nothing.
TEST_F(CertificateTest, CentreLinesOpenOnlyWebAndMail)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("pdftotext");
    // Only http or https (in any letter case) and mailto are expected to become links. Blanks and
    // tabs around a line are dropped from the target, and every other scheme, path or bare address
    // gets no /URI.
    const struct {
        const char* line;
        bool link;
    } cases[] = {
        {"https://www.ncs.example/", true},  {"HTTP://www.ncs.example/a", true}, {"mailto:service@ncs.example", true},
        {"javascript:this.print", false},     {"JavaScript:app.alert", false},     {"file:///etc/passwd", false},
        {" file:/usr/bin/xterm", false},      {"../../../usr/bin/xterm", false},   {"launch:calc", false},
        {"service@ncs.example", false},       {" https://www.ncs.example/", true},  {"mailto:service@ncs.example  ", true},
        {"\thttp://www.ncs.example/b ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Slots 10, 11 and 12 hold the e-mail, web and https lines; each case is tried in all
        // three.
        for (const int n : {10, 11, 12}) {
            // Saved and restored around the write, so each certificate differs from the fixture in
            // one line only.
            const QStringList saved = in.centreLines;
            in.centreLines[n - 1] = QString::fromLatin1(c.line);
            // Each write is one second later, so every certificate gets its own Created stamp.
            in.made = in.made.addSecs(1);
            const CertificateResult r = Write(CertificateKind::Calibration);
            in.centreLines = saved;
            const QByteArray pdf = ReadAll(r.path);
            const QByteArray target = "/URI (" + QByteArray(c.line).trimmed() + ")";
            EXPECT_EQ(pdf.contains(target), c.link) << "line " << n;
            EXPECT_FALSE(pdf.contains("/URI (%")) << "line " << n; // a blank kept before the target
            // Of the fixture's other lines only the logo's https target is a link.
            const qsizetype others = n == 12 ? 0 : 1;
            EXPECT_EQ(pdf.count("/S /URI"), others + (c.link ? 1 : 0)) << "line " << n;
            // Slot 12's text is not looked for on the page; only slots 10 and 11 must appear
            // there, trimmed.
            if (n != 12) {
                EXPECT_TRUE(PdfText(r.path).contains(QString::fromLatin1(c.line).trimmed())) << "line " << n;
            }
        }
    }
}

// The service centre's certificate names the device's own range document by its number and the
// device by its own word, as the system certificate does; the rest of its sentences stay as they are.
TEST_F(CertificateTest, CalibrationCertificateNamesTheRangesOwnDocument)
{
    KX_REQUIRE_CORE_FONTS();
    KX_REQUIRE_TOOL("pdftotext");
    struct Case {
        QString model;
        bool transmitter, generator;
        const char* document;
        const char* word;
    };
    // Here the plain device word is capitalised ("Locator"), unlike "locator" on the system
    // certificate. The document sentence ends with the number alone, or with "Self Test
    // Specification." for XY.
    const Case cases[] = {
        {"ARQ4", false, false, "Kestrix International Ltd Test Specification B7/322/7190.", "Locator"},
        {"BRQ2", false, false, "Kestrix International Ltd Test Specification B7/318/2046.", "Locator"},
        {"EVN", true, false, "Kestrix International Ltd Test Specification B7/322/7190.", "transmitter"},
        {"TKW", false, true, "Kestrix International Ltd Test Specification B7/322/7190.", "TKW"},
        {"XY", false, false, "Kestrix International Ltd Self Test Specification.", "Locator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        in.model = c.model;
        in.isTransmitter = c.transmitter;
        in.isSignalGenerator = c.generator;
        // Written without a signature file; the extracted page text alone is checked.
        const QString text = PdfText(Write(CertificateKind::Calibration).path);
        EXPECT_TRUE(text.contains(QLatin1String(c.document))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("Northern Cable Services , as a Kestrix approved service centre, certifies "
                                          "that this ") +
                                  c.word + " meets the performance requirements of Kestrix International Ltd"))
            << text.toStdString();
        // One test document is named, no other beside it.
        EXPECT_EQ(text.count("B7/") + text.count("Self Test Specification"), 1) << text.toStdString();
    }
}

TEST_F(CertificateTest, SignatureFromTheDataFolderWhenThere)
{
    KX_REQUIRE_CORE_FONTS();
    // The picture is 240 by 90 pixels; it is saved as JPEG to in.signature, where the writer
    // looks.
    QImage sig(240, 90, QImage::Format_RGB32);
    sig.fill(Qt::white);
    ASSERT_TRUE(sig.save(in.signature, "JPEG"));
    const QByteArray pdf = ReadAll(Write(CertificateKind::System).path);
    EXPECT_TRUE(pdf.contains("/ImgJPEG2 "));
    // "120.00 0 0 45.00 100.00 134.00 cm" draws the signature at 120 by 45 points, half of 240 by
    // 90, with its corner at 100,134.
    EXPECT_TRUE(Content(pdf).contains("120.00 0 0 45.00 100.00 134.00 cm /ImgJPEG2 Do Q"))
        << Content(pdf).right(600).constData();
}

// An s.jpg that is no picture file (a named pipe, a folder) is passed over without being opened:
// the certificate is made without a signature, no box is shown, and the log says why. A missing one
// is no news.
TEST_F(CertificateTest, ASignatureThatIsNoFileIsPassedOverAndLogged)
{
    KX_REQUIRE_CORE_FONTS();
    // The log goes to a file inside the temporary folder, so each case can read what was logged.
    ResetAppState();
    App().LogFilePath = dir.filePath("KXTLog.log");
    struct Case {
        const char* name;
        std::function<void()> put;
        QString said;
    };
    // The pipe outlives the lambda that makes it, so the pipe is still there while the certificate
    // is written.
    std::unique_ptr<kx::test::PipeWatch> pipe;
    const std::vector<Case> cases = {
        {"nothing", [] {}, {}},
        {"a named pipe",
         [&] {
             pipe = std::make_unique<kx::test::PipeWatch>(in.signature);
             ASSERT_TRUE(pipe->Made());
         },
         "The signature " + in.signature +
             " is passed over: it is a named pipe, not a picture file. The certificate is made without a signature."},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(in.signature)); },
         "The signature " + in.signature +
             " is passed over: it is a folder, not a picture file. The certificate is made without a signature."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's pipe, file or folder and its log, so each case starts with
        // no s.jpg and an empty log.
        pipe.reset();
        QFile::remove(in.signature);
        QDir(in.signature).removeRecursively();
        QFile::remove(App().LogFilePath);
        c.put();
        const QByteArray pdf = ReadAll(Write(CertificateKind::System).path);
        EXPECT_FALSE(pdf.contains("/ImgJPEG2 "));
        EXPECT_TRUE(services.prompter.shown.empty());
        const QString log = QString::fromUtf8(ReadAll(App().LogFilePath));
        // A missing s.jpg leaves the log empty.
        if (c.said.isEmpty()) {
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
        } else {
            EXPECT_TRUE(log.contains(c.said)) << log.toStdString();
        }
        if (pipe) {
            // PipeWatch tells whether anything opened the pipe: the writer has to judge s.jpg by
            // its file type alone.
            EXPECT_FALSE(pipe->Opened());
        }
    }
    pipe.reset();
    // Closes the log App() writes to before the fixture's temporary folder goes away.
    CloseLog();
}

TEST_F(CertificateTest, SameSecondGivesANewFile)
{
    KX_REQUIRE_CORE_FONTS();
    const CertificateResult first = Write(CertificateKind::System);
    const CertificateResult second = Write(CertificateKind::System);
    const CertificateResult third = Write(CertificateKind::System);
    // The first file keeps the plain name; later ones in the same second get " (2)" and " (3)"
    // before ".pdf".
    EXPECT_TRUE(second.path.endsWith("][Created 13-12-26 04-55-10] (2).pdf")) << second.path.toStdString();
    EXPECT_TRUE(third.path.endsWith("][Created 13-12-26 04-55-10] (3).pdf")) << third.path.toStdString();
    EXPECT_EQ(QDir(in.certsFolder).entryList(QDir::Files).size(), 3);
    // Same input and same moment give the same bytes; only the names differ.
    EXPECT_EQ(ReadAll(first.path), ReadAll(second.path));
}

TEST_F(CertificateTest, FailuresAreReportedAndLeaveNoFile)
{
    // No font metrics: the writer's error ends up in the result.
    in.fontsFolder = dir.filePath("no-fonts");
    // The folder exists but holds no .afm files.
    ASSERT_TRUE(QDir().mkpath(in.fontsFolder));
    CertificateResult r = WriteCertificate(CertificateKind::System, in, &services.prompter);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // A failed write leaves certsFolder without any file.
    EXPECT_TRUE(QDir(in.certsFolder).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made (a file stands in its way).
    in.fontsFolder.clear();
    // A plain file named "file" blocks making "file/Certs" as a folder.
    ASSERT_TRUE(WriteAll(dir.filePath("file"), "x"));
    in.certsFolder = dir.filePath("file/Certs");
    r = WriteCertificate(CertificateKind::System, in, &services.prompter);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("cannot be created")) << r.error.toStdString();
}

// A certificate that cannot be written shows nothing of its own (the PDF writer's boxes are in
// French): the result says why, in English, for the caller's one message.
TEST_F(CertificateTest, FailureShowsNoBoxAndTheResultNamesTheCause)
{
    KX_REQUIRE_CORE_FONTS();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString start;    // the error's beginning
        QStringList also; // and what it names
    };
    const QString noFonts = dir.filePath("no-fonts");
    ASSERT_TRUE(QDir().mkpath(noFonts));
    const QString someFonts = dir.filePath("some-fonts");
    ASSERT_TRUE(QDir().mkpath(someFonts));
    // Helvetica.afm exists with a single character's metrics; Helvetica-Bold.afm is missing, so
    // the error names the bold one only.
    ASSERT_TRUE(
        WriteAll(someFonts + "/Helvetica.afm", "StartCharMetrics 1\nC 32 ; WX 278 ; N space ;\nEndCharMetrics\n"));
    const Case cases[] = {
        {"no font metrics", [&] { in.fontsFolder = noFonts; },
         "The font metrics the certificate is drawn with (Helvetica.afm and Helvetica-Bold.afm) are missing from " +
             noFonts + ".",
         {"They come with the Debian package python-matplotlib-data: install it (sudo apt-get install "
          "python-matplotlib-data) and try again."}},
        {"one font's metrics missing", [&] { in.fontsFolder = someFonts; },
         "The font metrics the certificate is drawn with (Helvetica-Bold.afm) are missing from " + someFonts + ".",
         {"python-matplotlib-data"}},
        {"a folder that does not exist", [&] { in.fontsFolder = dir.filePath("nowhere"); },
         "The font metrics the certificate is drawn with (Helvetica.afm and Helvetica-Bold.afm) are missing from " +
             dir.filePath("nowhere") + ".",
         {"python-matplotlib-data"}},
        // The file's name is longer than any file system takes.
        {"a file that cannot be written", [&] { in.serial = QString(300, 'S'); },
         "The file " + QDir(in.certsFolder).filePath(QString(300, 'S')), {"could not be written: File name too long."}},
    };
    // Each case starts again from this copy, so one case's change does not carry into the next.
    const CertificateInput plain = in;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in = plain;
        c.arrange();
        services.prompter.shown.clear();
        // As the program calls it: the writer's boxes would go to the program's prompter.
        const CertificateResult r = WriteCertificate(CertificateKind::System, in);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.startsWith(c.start)) << r.error.toStdString();
        for (const QString& part : c.also) EXPECT_TRUE(r.error.contains(part)) << r.error.toStdString();
        EXPECT_TRUE(services.prompter.shown.empty()) << services.prompter.Texts().join('\n').toStdString();
        // Nothing is left in the folder after any of the failures.
        EXPECT_TRUE(QDir(in.certsFolder).entryList(QDir::Files).isEmpty());
    }

    // A certificate that is written still shows the writer's word about an image it left off.
    in = plain;
    // A missing logo does not stop the certificate; the writer is expected to show exactly one box
    // about it.
    in.makerLogo = dir.filePath("missing-logo.jpg");
    services.prompter.shown.clear();
    const CertificateResult r = WriteCertificate(CertificateKind::System, in);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    // The box's title must end in "Quillet 4.0".
    EXPECT_TRUE(services.prompter.shown[0].title.endsWith("Quillet 4.0"))
        << services.prompter.shown[0].title.toStdString();
}

// A disk that fills while the certificate is written, at once or part way through a write: the
// result names the reason (a full disk by name), and no file, empty or part written, is left.
TEST_F(CertificateTest, DiskThatFillsLeavesNoFileAndNamesTheReason)
{
    KX_REQUIRE_CORE_FONTS();
    // A real certificate is written first, to learn its size and its path.
    const QString written = Write(CertificateKind::System).path;
    const qint64 size = QFileInfo(written).size();
    // Over 4000 bytes, so half the size cuts the write well inside the file.
    ASSERT_GT(size, 4000);
    // Removed so that the failing writes below aim at the same name, which the expected error
    // quotes.
    ASSERT_TRUE(QFile::remove(written));
    struct Case {
        const char* name;
        bool full;        // a full disk from the first byte
        rlim_t limit;     // else files may grow to this size: the write that reaches it is cut short
        QString reason;
    };
    const Case cases[] = {
        {"full", true, 0, "the disk is full. Free some space and try again."},
        {"nearly full", false, rlim_t(size / 2 + 1), qt_error_string(EFBIG) + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        CertificateResult r;
        {
            // Both guards live only inside this block, so the fault ends before the checks run.
            std::optional<test::FullDiskForSaves> full;
            std::optional<test::FileSizeLimit> limit;
            if (c.full) full.emplace(in.certsFolder);
            else limit.emplace(c.limit);
            r = WriteCertificate(CertificateKind::System, in);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.toStdString(), ("The file " + written + " could not be written: " + c.reason).toStdString());
        // Hidden files are listed as well, so a leftover temporary file fails the test too.
        EXPECT_EQ(QDir(in.certsFolder).entryList(QDir::Files | QDir::Hidden).join('|').toStdString(), "");
        EXPECT_TRUE(services.prompter.shown.empty());
    }
}

TEST_F(CertificateTest, SameBytesUnderADecimalCommaLocale)
{
    KX_REQUIRE_CORE_FONTS();
    const QByteArray plain = ReadAll(Write(CertificateKind::System).path);
    const QByteArray centre = ReadAll(Write(CertificateKind::Calibration).path);

    // The C locale is saved so it can be restored after the German writes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // If setlocale fails, the locale is unchanged, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        if (qgetenv("CI") == "true") FAIL() << "locale de_DE.UTF-8 not installed";
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    }
    // The C, C++ and Qt locales all switch to German, where the decimal separator is a comma.
    std::locale::global(std::locale("de_DE.UTF-8"));
    const QLocale savedQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A separate folder keeps the German files from colliding with the first two, so they take the
    // plain name checked below.
    in.certsFolder = dir.filePath("de");
    const QByteArray germanPlain = ReadAll(Write(CertificateKind::System).path);
    const QByteArray germanCentre = ReadAll(Write(CertificateKind::Calibration).path);
    // Restored before the checks, so a failing EXPECT leaves no German locale behind for later
    // tests.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
    QLocale::setDefault(savedQt);

    EXPECT_FALSE(plain.isEmpty());
    // Byte-for-byte equality: every number in the page, such as "802.00", must keep its point
    // under a comma locale.
    EXPECT_EQ(germanPlain, plain);
    EXPECT_EQ(germanCentre, centre);
    EXPECT_TRUE(QFileInfo::exists(QDir(in.certsFolder).filePath(
        "00012345 System Validation Cert [For 05-12-26 10-15-30][Created 13-12-26 04-55-10].pdf")));
}
