#include "certificates/Certificates.h"

#include "core/MakerDetails.h"
#include "datafile/FileTitle.h"
#include "pdf/PDFPrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kx {

namespace {

constexpr double kBlack = 0;
constexpr double kRed = 255;
constexpr int kHelvetica = 0;
constexpr int kPlain = 0;
constexpr int kBold = 2;

const QString kRq2TestDocument = QStringLiteral("B7/318/2046 - RQ2 Range Self Test Specification");
const QString kRq4TestDocument = QStringLiteral("B7/322/7190 - RQ4 Range Self Test Specification");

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
    QString testDocument; // the maker's self-test document for the range
};
DeviceWords WordsFor(const CertificateInput& in)
{
    if (in.isTransmitter) return {QStringLiteral("transmitter"), kRq4TestDocument};
    if (in.isSignalGenerator) return {QStringLiteral("TKW"), kRq4TestDocument};
    const QChar range = in.model.size() >= 4 ? in.model[3] : QChar();
    if (range == '2') return {QStringLiteral("locator"), kRq2TestDocument};
    if (range == '4') return {QStringLiteral("locator"), kRq4TestDocument};
    return {QStringLiteral("locator"), QString()};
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
    // The signature is the service centre's own file; without it the space stays blank.
    if (!in.signature.isEmpty() && QFileInfo(in.signature).isFile()) p.PDFImage(in.signature, 100, 663, 120, 45);
    p.PDFTextOut(QStringLiteral("Kestrix Customer Services Manager "), 100, 720);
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
    p.PDFLink(260, 60, line(10));
    p.PDFLink(260, 70, line(11));
    p.PDFImage(in.centreLogo, 380, 33, 160, 82, line(12));

    Font(p, 20, kBold);
    p.PDFSetTextColor(kBlack);
    p.PDFTextOut(QStringLiteral("Calibration Validation Certificate"), 160, 200);
    const QString user = in.user.trimmed().isEmpty() ? QStringLiteral("Not entered") : in.user;
    DrawIdentity(p, in, user);

    p.PDFTextOut(Fill(SentencesFor(0).passed, in, WordsFor(in)), 100, 480);
    p.PDFTextOut(" validation on " + in.test.date + ".", 100, 500);
    p.PDFTextOut(line(1) + " , as a Kestrix approved service centre, certifies", 100, 540);
    p.PDFTextOut(QStringLiteral("that this Locator meets the performance requirements of Kestrix International Ltd"), 100,
                 560);
    p.PDFTextOut(QStringLiteral("Test Specification B7/318/2046."), 100, 580);
    p.PDFTextOut(line(1), 100, 620);
}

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
    try {
        PDFPrinter p(in.fontsFolder);
        if (prompter) p.SetPrompter(prompter);
        p.PDFTitle(kind == CertificateKind::System ? QStringLiteral("Kestrix Locator System Validation Certificate")
                                                   : QStringLiteral("Kestrix Calibration Validation Certificate"));
        if (!p.PDFFileName(r.path)) {
            r.error = "The file " + r.path + " cannot be created.";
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
            r.error = "The file " + r.path + " could not be written.";
            return r;
        }
        written = p.DocumentBytes();
    } catch (const PDFError& e) {
        r.error = e.Text();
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
    return r;
}

} // namespace kx
