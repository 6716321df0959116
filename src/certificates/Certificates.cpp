#include "certificates/Certificates.h"

#include "core/AppLog.h"
#include "core/MakerDetails.h"
#include "datafile/FileTitle.h"
#include "pdf/PDFPrinter.h"
#include "platform/SaveFile.h"
#include "platform/Prompter.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <vector>

namespace kx {

namespace {

constexpr double kBlack = 0;
constexpr double kRed = 255;
constexpr int kHelvetica = 0;
constexpr int kPlain = 0;
constexpr int kBold = 2;

const QString kRq2TestDocument = QStringLiteral("B7/318/2046 - RQ2 Range Self Test Specification");
const QString kRq4TestDocument = QStringLiteral("B7/322/7190 - RQ4 Range Self Test Specification");
const QString kRq2DocumentNumber = QStringLiteral("B7/318/2046");
const QString kRq4DocumentNumber = QStringLiteral("B7/322/7190");

// The sentences of the system certificate. Only English is written; the language list offers
// nothing else, and any other number falls back to it.
struct Sentences {
    QString passed, validation, certifies, requirements, onBehalf;
};
const Sentences& SentencesFor(int /*language*/)
{
    static const Sentences english{
        QStringLiteral("The ##DEVICE##, serial number ##SERIAL##  successfully passed its calibration"),
        QStringLiteral("validation on ##TESTDATE## at ##TESTTIME##"),
        QStringLiteral("Kestrix International Ltd certifies that this ##DEVICETYPE## meets the performance"),
        QStringLiteral("requirements of Test Specification ##SPEC##."),
        QStringLiteral("On behalf of Kestrix International Ltd"),
    };
    return english;
}

struct DeviceWords {
    QString device;
    QString testDocument;   // the maker's self-test document for the range
    QString documentNumber; // the same document by its number alone
};
DeviceWords WordsFor(const CertificateInput& in)
{
    if (in.isTransmitter) return {QStringLiteral("transmitter"), kRq4TestDocument, kRq4DocumentNumber};
    if (in.isSignalGenerator) return {QStringLiteral("TKW"), kRq4TestDocument, kRq4DocumentNumber};
    const QChar range = in.model.size() >= 4 ? in.model[3] : QChar();
    if (range == '2') return {QStringLiteral("locator"), kRq2TestDocument, kRq2DocumentNumber};
    if (range == '4') return {QStringLiteral("locator"), kRq4TestDocument, kRq4DocumentNumber};
    return {QStringLiteral("locator"), QString(), QString()};
}

QString Fill(QString s, const CertificateInput& in, const DeviceWords& words)
{
    s.replace(QLatin1String("##DEVICE##"), in.model.trimmed());
    s.replace(QLatin1String("##SERIAL##"), in.serial.trimmed());
    s.replace(QLatin1String("##TESTDATE##"), in.test.date);
    s.replace(QLatin1String("##TESTTIME##"), in.test.time);
    s.replace(QLatin1String("##DEVICETYPE##"), words.device);
    // A model of neither range has no test document to name.
    if (words.testDocument.isEmpty())
        s.replace(QLatin1String("Test Specification ##SPEC##"), QLatin1String("its Self Test Specification"));
    s.replace(QLatin1String("##SPEC##"), words.testDocument);
    return s;
}

void Font(PDFPrinter& p, int size, int style) { p.PDFSetFont(kHelvetica, size, style); }

// Rows 17 to 22: model, serial number and user.
void DrawIdentity(PDFPrinter& p, const CertificateInput& in, const QString& user)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Model Number:"), in.model},
        {QStringLiteral("Serial Number:"), in.serial},
        {QStringLiteral("User Name:"), user},
    };
    double y = 300;
    for (const auto& [label, value] : rows) {
        Font(p, 12, kBold);
        p.PDFSetTextColor(kBlack);
        p.PDFTextOut(label, 100, y);
        Font(p, 12, kPlain);
        p.PDFTextOut(value, 200, y);
        y += 40;
    }
}

void DrawContactLabels(PDFPrinter& p)
{
    Font(p, 10, kBold);
    double y = 40;
    for (const char* label : {"Tel.", "Fax", "email", "web"}) {
        p.PDFTextOut(QString::fromLatin1(label), 230, y);
        y += 10;
    }
}

void DrawSystemPage(PDFPrinter& p, const CertificateInput& in)
{
    const MakerDetails& m = Maker();
    Font(p, 10, kBold);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(m.name, 15, 40);
    Font(p, 10, kPlain);
    p.PDFTextOut(m.address1, 15, 50);
    p.PDFTextOut(m.address2, 15, 60);
    p.PDFTextOut(m.address3, 15, 70);
    p.PDFTextOut(m.country, 15, 80);

    p.PDFSetTextColor(kRed);
    DrawContactLabels(p);
    Font(p, 10, kPlain);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(m.telephone, 260, 40);
    p.PDFTextOut(m.fax, 260, 50);
    p.PDFTextOut(m.email, 260, 60);
    p.PDFLink(260, 70, m.web);
    p.PDFImage(in.makerLogo, 380, 33, 200, 38, m.productWeb);

    Font(p, 20, kBold);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(QStringLiteral("System Validation Certificate"), 160, 200);
    DrawIdentity(p, in, in.user);

    const Sentences& s = SentencesFor(in.language);
    const DeviceWords words = WordsFor(in);
    p.PDFTextOut(Fill(s.passed, in, words), 100, 480);
    p.PDFTextOut(Fill(s.validation, in, words), 100, 500);
    p.PDFTextOut(Fill(s.certifies, in, words), 100, 540);
    p.PDFTextOut(Fill(s.requirements, in, words), 100, 560);
    p.PDFTextOut(Fill(s.onBehalf, in, words), 100, 640);
    // The signature is the service centre's own file; without it the space stays blank. Something
    // else at its name (a pipe, a folder) is passed over, and the log says so.
    if (!in.signature.isEmpty() && QFileInfo(in.signature).isFile()) p.PDFImage(in.signature, 100, 663, 120, 45);
    else if (const QString kind = KindAt(in.signature); !kind.isEmpty())
        WriteLog("The signature " + in.signature + " is passed over: it is " + kind +
                 ", not a picture file. The certificate is made without a signature.");
    p.PDFTextOut(QStringLiteral("Kestrix Customer Services Manager "), 100, 720);
}

// A service centre's line opens as a link only to the web or to mail: a reader would follow any
// other target (javascript:, file:, a bare name) as it stands, so such a line stays plain text.
bool IsWebOrMailTarget(const QString& target)
{
    const QString scheme = QUrl(target.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

// The target a centre's line links to, without the blanks around it (a target that starts with a
// blank opens nothing); empty for a line that is no link.
QString CentreTarget(const QString& line) { return IsWebOrMailTarget(line) ? line.trimmed() : QString(); }

void CentreLink(PDFPrinter& p, double x, double y, const QString& line)
{
    const QString target = CentreTarget(line);
    if (!target.isEmpty()) p.PDFLink(x, y, line, target);
    else p.PDFTextOut(line, x, y);
}

void DrawCalibrationPage(PDFPrinter& p, const CertificateInput& in)
{
    auto line = [&](int n) { return in.centreLines.value(n - 1); };
    Font(p, 10, kBold);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(line(1), 15, 40);
    Font(p, 10, kPlain);
    p.PDFTextOut(line(2), 15, 50);
    p.PDFTextOut(line(3), 15, 60);
    p.PDFTextOut(line(4), 15, 70);
    p.PDFTextOut(line(6), 15, 80);
    p.PDFTextOut(line(7), 15, 90);

    DrawContactLabels(p);
    Font(p, 10, kPlain);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(line(8), 260, 40);
    p.PDFTextOut(line(9), 260, 50);
    CentreLink(p, 260, 60, line(10));
    CentreLink(p, 260, 70, line(11));
    p.PDFImage(in.centreLogo, 380, 33, 160, 82, CentreTarget(line(12)));

    Font(p, 20, kBold);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(QStringLiteral("Calibration Validation Certificate"), 160, 200);
    const QString user = in.user.trimmed().isEmpty() ? QStringLiteral("Not entered") : in.user;
    DrawIdentity(p, in, user);

    p.PDFTextOut(Fill(SentencesFor(0).passed, in, WordsFor(in)), 100, 480);
    p.PDFTextOut(" validation on " + in.test.date + ".", 100, 500);
    p.PDFTextOut(line(1) + " , as a Kestrix approved service centre, certifies", 100, 540);
    // The device's own word, as on the system certificate; a locator keeps the sentence's "Locator".
    const QString word = in.isTransmitter || in.isSignalGenerator ? WordsFor(in).device : QStringLiteral("Locator");
    p.PDFTextOut("that this " + word + " meets the performance requirements of Kestrix International Ltd", 100, 560);
    // The device's own range document, as on the system certificate; a model of neither range has
    // no number to name.
    const QString number = WordsFor(in).documentNumber;
    p.PDFTextOut(number.isEmpty() ? QStringLiteral("Self Test Specification.") : "Test Specification " + number + ".",
                 100, 580);
    p.PDFTextOut(line(1), 100, 620);
}

// The fonts the pages are drawn with.
const QStringList kCertificateFonts = {QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold")};

// Why the writer cannot draw the certificate's fonts, for the user; empty when it can.
QString MissingFontMetrics(const PDFPrinter& p)
{
    const QDir folder(p.AfmFolderPath());
    QStringList missing;
    for (const QString& font : kCertificateFonts) {
        const QFileInfo afm(folder.filePath(font + ".afm"));
        if (!p.FontList().contains(font) || !afm.isFile() || !afm.isReadable()) missing << afm.fileName();
    }
    if (missing.isEmpty()) return {};
    const QString package = PDFPrinter::DefaultAfmPackage();
    return "The font metrics the certificate is drawn with (" + missing.join(QStringLiteral(" and ")) +
           ") are missing from " + QDir::toNativeSeparators(folder.path()) +
           ". They come with the Debian package " + package + ": install it (sudo apt-get install " + package +
           ") and try again.";
}

// The writer's own boxes, held while a certificate is written: they are in the writer's French, and
// a certificate that fails is told once, in English, by the caller. Those of a certificate that was
// written (an image left off the page) are shown afterwards.
class HeldMessages : public Prompter {
public:
    Answer Ask(const QString& text, const QString& title, Buttons buttons, Icon icon) override
    {
        held_.push_back({text, title, buttons, icon});
        return DefaultAnswer(buttons);
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    void ShowOn(Prompter& prompter) const
    {
        for (const Held& h : held_) prompter.Ask(h.text, h.title, h.buttons, h.icon);
    }

private:
    struct Held {
        QString text, title;
        Buttons buttons;
        Icon icon;
    };
    std::vector<Held> held_;
};

// The name, or the name with " (2)", " (3)", ... before ".pdf" when a file has it already.
QString FreePath(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QString stem = name.left(name.size() - 4);
    for (int n = 2; QFileInfo::exists(path) && n < 10000; ++n) path = dir.filePath(stem + " (" + QString::number(n) + ").pdf");
    return path;
}

} // namespace

QString CertificateFileName(CertificateKind kind, const QString& serial, const SelfTestTime& test,
                            const QDateTime& made)
{
    QString date = test.date, time = test.time;
    date.replace('/', '-');
    time.replace(':', '-');
    const QString what = kind == CertificateKind::System ? QStringLiteral(" System Validation Cert [For ")
                                                         : QStringLiteral(" Calibration Validation Cert [For ");
    // The test's texts come from the device: nothing in them may reach another folder.
    return CleanFileName(serial.trimmed() + what + date + " " + time + "][Created " +
                         made.toString(QStringLiteral("dd-MM-yy hh-mm-ss")) + "].pdf");
}

CertificateResult WriteCertificate(CertificateKind kind, const CertificateInput& in, Prompter* prompter)
{
    CertificateResult r;
    if (!QDir().mkpath(in.certsFolder)) {
        r.error = "The certificates folder " + in.certsFolder + " cannot be created.";
        return r;
    }
    r.path = FreePath(in.certsFolder, CertificateFileName(kind, in.serial, in.test, in.made));
    QByteArray written;
    HeldMessages held;
    try {
        PDFPrinter p(in.fontsFolder);
        p.SetPrompter(&held);
        r.error = MissingFontMetrics(p);
        if (!r.error.isEmpty()) return r;
        p.PDFTitle(kind == CertificateKind::System ? QStringLiteral("Kestrix Locator System Validation Certificate")
                                                   : QStringLiteral("Kestrix Calibration Validation Certificate"));
        if (!p.PDFFileName(r.path)) {
            r.error = "The file " + r.path + " cannot be created: " + AsSentence(p.FileError());
            return r;
        }
        p.PDFConfirm(false);
        p.PDFView(true);
        p.PDFSetViewerPreferences(21);
        p.PDFFormatPage(0);
        p.PDFOrientation(1);
        p.PDFSetUnit(0);
        p.PDFSetZoomMode(1);
        p.PDFSetLayoutMode(3);
        p.PDFUseOutlines(true);
        p.PDFUseThumbs(false);
        p.PDFBeginDoc();
        if (kind == CertificateKind::System) DrawSystemPage(p, in);
        else DrawCalibrationPage(p, in);
        if (!p.PDFEndDoc()) {
            r.error = "The file " + r.path + " could not be written: " + AsSentence(p.FileError());
            return r;
        }
        written = p.DocumentBytes();
    } catch (const PDFError& e) {
        r.error = "The PDF writer stopped: " + e.Text();
        return r;
    }
    // The document on disk must be the whole one the writer made.
    QFile f(r.path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != written || !written.endsWith("%%EOF\r\n")) {
        r.error = "The file " + r.path + " is not complete.";
        return r;
    }
    f.close();
    constexpr auto kWrite = QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup |
                            QFileDevice::WriteOther;
    QFile::setPermissions(r.path, QFile::permissions(r.path) & ~kWrite);
    r.ok = true;
    held.ShowOn(prompter ? *prompter : *Svc().prompter);
    return r;
}

} // namespace kx
