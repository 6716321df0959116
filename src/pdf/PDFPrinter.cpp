// Document model, objects and file, and the page setup of the PDF writer.
#include "pdf/PDFPrinter.h"

#include "pdf/PDFNumber.h"
#include "pdf/WinAnsi.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kx {

namespace {

// Every line written to the file ends in CR LF, and these bytes are counted in the object offsets.
const QByteArray kCrLf = "\r\n";
// Appended to every message title.
const QString kQuillet = QStringLiteral("Quillet 4.0");
const QByteArray kVersion = "1.3";

// The framing line before every object; the object's number line follows its CR LF.
const QByteArray kObjectStart = "%DEBUT_OBJ/%";
const QByteArray kObjectEnd = "%FIN_OBJ/%";
// 12 characters plus CR LF; an object's recorded offset skips this framing line and points at its
// "n 0 obj" line.
constexpr int kObjectStartLength = 14; // "%DEBUT_OBJ/%" and its CR LF

QByteArray N(long long v) { return PDFWholeNumber(v); }

// A link's address as the bytes of its text (UTF-8); an address holds only printable ASCII, so
// any other byte, and the blank, is percent-encoded as a browser would send it.
QByteArray UriBytes(const QString& target)
{
    // Bytes 0x21 to 0x7E pass unchanged and all others become %XX in upper-case hex, so "a b"
    // gives "a%20b" and "é" gives "%C3%A9".
    QByteArray out;
    for (const char c : target.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F) {
            out += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

int Clamp16(double v)
{
    // NaN gives 0. Other values are held to the 16-bit range and then truncated toward zero, so
    // 40000 gives 32767 and -2.7 gives -2.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

struct FormatSize {
    double Width;
    double Height;
};
// Sizes in points, indexed by the codes 0 to 4 of PDFFormatPage.
constexpr FormatSize kFormats[] = {
    {595.28, 841.89},  // A4
    {841.89, 1190.55}, // A3
    {420.94, 595.28},  // A5
    {612, 792},        // Letter
    {612, 1008},       // Legal
};

} // namespace

// Construction runs PDFInit, so a new printer already has its defaults and any metrics found in
// the folder.
PDFPrinter::PDFPrinter(const QString& afmFolder) : AfmFolder(afmFolder) { PDFInit(); }

PDFPrinter::~PDFPrinter() = default;

QString PDFPrinter::DefaultAfmFolder()
{
    return QStringLiteral("/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts");
}

QString PDFPrinter::DefaultAfmPackage() { return QStringLiteral("python-matplotlib-data"); }

// The injected prompter is used when it is set, otherwise the shared service's; the title is the
// topic followed by kQuillet.
void PDFPrinter::Message(const QString& topic, const QString& text)
{
    Prompter* p = prompter_ ? prompter_ : Svc().prompter;
    p->Ask(text, topic + kQuillet, Buttons::Ok, Icon::Critical);
}

// Works as Message, but with no icon.
void PDFPrinter::Information(const QString& topic, const QString& text)
{
    Prompter* p = prompter_ ? prompter_ : Svc().prompter;
    p->Ask(text, topic + kQuillet, Buttons::Ok, Icon::None);
}

// ---------------------------------------------------------------- lifecycle

void PDFPrinter::PDFInit()
{
    // An empty folder name takes the default; metrics are loaded only when the folder exists.
    if (AfmFolder.isEmpty()) AfmFolder = DefaultAfmFolder();
    if (QFileInfo(AfmFolder).isDir()) PDFLoadAfm(AfmFolder);

    ObjectOffsets.clear();
    FontObjectNumbers.clear();
    LinkTable.clear();
    ScaleFactor = 72 / 2.54;
    // FormatIndex is 1-based, because CurrentFormat uses Formats_[FormatIndex - 1].
    FormatIndex = 1;
    PageLinkCount = 0;
    Underline = Italic = Bold = false;
    // With the centimetre scale of about 28.346, m = round(0.99986) = 1, so every margin is 1
    // unit, and CellMargin = round(2.83) = 3 points.
    const int m = static_cast<int>(PDFRoundEven(ScaleFactor / 28.35));
    PDFSetMargins(m, m, -1, -1);
    CellMargin = static_cast<int>(PDFRoundEven(m / 10.0 * ScaleFactor));
    LineWidth = 0.567;
    CurrentX = LeftMargin;
    CurrentY = TopMargin;
    ObjectBuffer.clear();
    PageBuffer.clear();
    LineColorOp = "0 G";
    DrawColorOp = "0 g";
    TextColorOp = "0 g";
    // One default format entry serves the first page; later pages add entries as they are ended or
    // begun.
    Formats_.assign(1, PageFormat{});
    Producer.clear();
    Author.clear();
    Creator.clear();
    Keywords.clear();
    Subject.clear();
}

// The name is kept even when the call is refused, and nothing is done after a failure or once the
// document is finished. An empty name, or a file that cannot be opened, sets Failed_, after which
// every later document step does nothing.
bool PDFPrinter::PDFFileName(const QString& str_FileName)
{
    FileName = str_FileName;
    if (Failed_ || State_ == DocState::Finished) return false;
    OutputFile.reset();
    const QString topic = QStringLiteral("Fichier PDF - ");
    if (str_FileName.isEmpty()) {
        Failed_ = true;
        FileError_ = QStringLiteral("no file name was given");
        Message(topic, QStringLiteral("Aucun nom de fichier PDF.\r\nLe fichier PDF ne sera pas généré."));
        return false;
    }
    // Messages show this absolute path, and the save writes to it.
    OutputPath = QFileInfo(str_FileName).absoluteFilePath();
    auto file = std::make_unique<QSaveFile>(OutputPath);
    if (!OpenToSave(*file)) {
        Failed_ = true;
        FileError_ = WriteFailureText(*file);
        Message(topic, QStringLiteral("Impossible de créer le fichier PDF ") + OutputPath + " : " + AsSentence(FileError_) +
                           "\r\nLe fichier PDF ne sera pas généré.");
        return false;
    }
    OutputFile = std::move(file);
    return true;
}

// A document can only be started from the idle state. Offsets and font numbers begin with an
// unused entry 0, so object and font numbers index them directly. The Info dictionary is written
// first and becomes object 1, which the trailer's /Info 1 0 R relies on; the first page's content
// stream then becomes object 2.
void PDFPrinter::PDFBeginDoc()
{
    if (Failed_ || State_ != DocState::Idle) return;
    PageNumber = 1;
    ImageCount = 0;
    ObjectCount = 0;
    ByteTotal = 0;
    FontCount = 0;
    PagesWritten_ = 0;
    WatermarkPage_ = 0;
    Out_.clear();
    ObjectOffsets.assign(1, 0);
    FontObjectNumbers.assign(1, 0);
    LinkTable.clear();
    PageLinkCount = 0;
    Images.clear();
    ObjectBuffer.clear();
    State_ = DocState::Open;

    WriteRaw("%PDF-" + kVersion);
    WriteInfo();
    OpenContentStream();
}

// Copies the current page's format into a new entry so that the next page starts with the same
// size and orientation, then draws the watermark.
void PDFPrinter::PDFEndPage()
{
    if (Failed_ || State_ != DocState::Open) return;
    const PageFormat previous = CurrentFormat();
    ++FormatIndex;
    CurrentFormat() = previous;
    PDFDrawWatermark();
}

// Ends the current content stream and opens the next; the cursor goes back to the margins and the
// page's link count back to 0.
void PDFPrinter::PDFNewPage()
{
    if (Failed_ || State_ != DocState::Open) return;
    CurrentX = LeftMargin;
    CurrentY = TopMargin;
    PageLinkCount = 0;
    ++PageNumber;
    // A page begun without PDFEndPage gets a copy of the previous page's format entry, so that
    // every page has its own entry and keeps the size it was drawn with.
    while (FormatIndex < PageNumber) {
        const PageFormat previous = CurrentFormat();
        ++FormatIndex;
        CurrentFormat() = previous;
    }
    // Each page's content takes two objects, the stream and its length. Provided no other object
    // is written between them, page k's stream is object 2k, which is what PageObjectBody's
    // /Contents expects.
    CloseContentStream();
    OpenContentStream();
    PDFDrawWatermark();
}

// Closes the last page, writes the fonts, and then writes the page tree, resources, images, pages
// and catalog in that order. The object numbers are worked out before writing and hold only
// because the objects follow in exactly this order.
bool PDFPrinter::PDFEndDoc()
{
    if (Failed_ || State_ != DocState::Open) return false;
    PDFDrawWatermark();
    CloseContentStream();
    PDFWriteFonts();

    const int pages = PageNumber;
    // For example, 7 objects after the fonts, 2 pages and 1 image give page tree 8, resources 9,
    // image 10, pages 11 and 12, and catalog 13.
    const int pagesObject = ObjectCount + 1;
    const int resourcesObject = pagesObject + 1;
    const int firstPageObject = resourcesObject + ImageCount + 1;

    // Page tree
    QByteArray body;
    PDFAppendLine(body, "<< /Type /Pages");
    PDFAppendLine(body, "/Kids [");
    for (int k = 1; k <= pages; ++k) PDFAppendLine(body, N(firstPageObject + k - 1) + " 0 R");
    PDFAppendLine(body, "]");
    PDFAppendLine(body, "/Count " + N(pages));
    PDFAppendLine(body, ">>");
    WriteObject(body);
    // Every page gets a link list, possibly empty, for PageObjectBody to read.
    if (LinkTable.size() < static_cast<size_t>(pages)) LinkTable.resize(pages);

    // Shared resources
    body.clear();
    PDFAppendLine(body, "<< /ProcSet [ /PDF /Text /ImageC]");
    PDFAppendLine(body, "/XObject << ");
    for (int i = 1; i <= ImageCount; ++i)
        PDFAppendLine(body, "/ImgJPEG" + N(i) + " " + N(resourcesObject + i) + " 0 R");
    PDFAppendLine(body, ">>");
    PDFAppendLine(body, "/Font << ");
    // Font n's object number comes from FontObjectNumbers, whose entry 0 is unused.
    for (int n = 1; n <= FontCount; ++n) PDFAppendLine(body, "/F" + N(n) + " " + N(FontObjectNumbers[n]) + " 0 R ");
    PDFAppendLine(body, ">>");
    PDFAppendLine(body, ">>");
    WriteObject(body);

    for (int i = 1; i <= ImageCount; ++i) WriteObject(ImageObjectBody(i));
    for (int k = 1; k <= pages; ++k) {
        WriteObject(PageObjectBody(k, pagesObject, resourcesObject));
        ++PagesWritten_;
    }
    WriteCatalog(pagesObject, firstPageObject);
    WriteXref();
    WriteRaw("%%EOF");
    // The document is marked finished before saving, so a failed save still ends it and leaves the
    // bytes in Out_.
    State_ = DocState::Finished;

    if (!SaveFile()) return false;
    if (Confirm)
        Information(QStringLiteral("Génération du Fichier PDF - "), QStringLiteral("Fichier PDF généré."));
    return true;
}

// Without an output file the bytes stay in Out_. QSaveFile writes to a temporary file and replaces
// the target only on commit; on failure the temporary file is dropped and the target is left as it
// was. The file is released either way.
bool PDFPrinter::SaveFile()
{
    if (!OutputFile) return true; // no file was asked for: the document stays in memory
    // Every byte written, or the reason kept (a full disk named); in place only after the last.
    const bool ok = WriteAll(*OutputFile, Out_) && OutputFile->commit();
    if (!ok) {
        FileError_ = WriteFailureText(*OutputFile);
        OutputFile->cancelWriting();
        Message(QStringLiteral("Fichier PDF - "), QStringLiteral("Impossible d'écrire le fichier PDF ") + OutputPath +
                                                      " : " + AsSentence(FileError_) +
                                                      "\r\nLe fichier PDF n'a pas été généré.");
    }
    OutputFile.reset();
    return ok;
}

// Returns -1 before a document is begun, 1 for the whole time it is open whatever its page count,
// and the number of pages written once it is finished.
int PDFPrinter::PDFNbPage() const
{
    switch (State_) {
    case DocState::Idle: return -1;
    case DocState::Open: return 1;
    case DocState::Finished: return PagesWritten_;
    }
    return -1;
}

// y = -1 takes the current position; the entry records the current page number.
void PDFPrinter::PDFSetBookmark(const QString& str_Text, int iLevel, double y)
{
    if (y == -1) y = CurrentY;
    Bookmarks_.push_back({str_Text, iLevel, y, PageNumber});
}

// ---------------------------------------------------------------- objects and bytes

void PDFPrinter::PDFAppendLine(QByteArray& buffer, const QByteArray& text) const
{
    buffer += text;
    buffer += kCrLf;
}

// One write-line call: the block and a CR LF; offsets come from the bytes written so far.
void PDFPrinter::WriteRaw(const QByteArray& block)
{
    Out_ += block;
    Out_ += kCrLf;
    // ByteTotal always equals Out_'s size, which is the offset where the next block starts.
    ByteTotal = Out_.size();
}

// Numbers the object, frames it with the marker lines and records its offset; with ByteTotal at
// 100, the "n 0 obj" line starts at 114.
void PDFPrinter::WriteObject(const QByteArray& body)
{
    const int number = ++ObjectCount;
    QByteArray block;
    PDFAppendLine(block, kObjectStart);
    PDFAppendLine(block, N(number) + " 0 obj");
    block += body;
    PDFAppendLine(block, "endobj");
    PDFAppendLine(block, kObjectEnd);
    if (ObjectOffsets.size() <= static_cast<size_t>(number)) ObjectOffsets.resize(number + 1);
    ObjectOffsets[number] = ByteTotal + kObjectStartLength;
    WriteRaw(block);
}

// The stream's own number will be ObjectCount + 1 when CloseContentStream writes it, and its
// length object will be the next number, so the /Length reference can name that object before the
// length is known.
void PDFPrinter::OpenContentStream()
{
    const int c = ObjectCount + 1;
    ObjectBuffer.clear();
    PDFAppendLine(ObjectBuffer, "<< /Length " + N(c + 1) + " 0 R");
    PDFAppendLine(ObjectBuffer, " >>");
    PDFAppendLine(ObjectBuffer, "stream");
    PageBuffer.clear();
}

void PDFPrinter::CloseContentStream()
{
    // The length counts only the page's bytes, taken before the header and endstream are added,
    // and it is written as its own object right after the stream.
    const qsizetype length = PageBuffer.size();
    ObjectBuffer += PageBuffer;
    PDFAppendLine(ObjectBuffer, "endstream");
    WriteObject(ObjectBuffer);
    PageBuffer.clear();
    ObjectBuffer.clear();
    QByteArray body;
    PDFAppendLine(body, N(length));
    WriteObject(body);
}

void PDFPrinter::WriteInfo()
{
    // The stamp has the form D:YYYYMMDDHHmmSS from the service clock, with each field zero-padded;
    // the text values are converted to PDFDocEncoding and escaped.
    const QDateTime now = Svc().clock->Now();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return PDFWholeNumber(v).rightJustified(2, '0'); };
    const QByteArray stamp =
        "D:" + PDFWholeNumber(d.year()).rightJustified(4, '0') + two(d.month()) + two(d.day()) + two(t.hour()) +
        two(t.minute()) + two(t.second());
    auto value = [](const QString& s) { return "(" + PDFEscapeText(ToPdfDocEncoding(s)) + ")"; };

    QByteArray body;
    PDFAppendLine(body, "<<");
    PDFAppendLine(body, "/Producer " + value(Producer));
    PDFAppendLine(body, "/Author " + value(Author));
    PDFAppendLine(body, "/CreationDate (" + stamp + ")");
    PDFAppendLine(body, "/Creator " + value(Creator));
    PDFAppendLine(body, "/Keywords " + value(Keywords));
    PDFAppendLine(body, "/Subject " + value(Subject));
    PDFAppendLine(body, "/Title " + value(Title));
    // Made and last changed in the same moment; an empty date is not a date.
    PDFAppendLine(body, "/ModDate (" + stamp + ")");
    PDFAppendLine(body, ">>");
    WriteObject(body);
}

// Reads the page's own format entry and link list; page must run from 1 to the page count.
QByteArray PDFPrinter::PageObjectBody(int page, int pagesObject, int resourcesObject) const
{
    const PageFormat& f = Formats_[page - 1];
    QByteArray body;
    PDFAppendLine(body, "<< /Type /Page");
    PDFAppendLine(body, "/Parent " + N(pagesObject) + " 0 R");
    PDFAppendLine(body, "/MediaBox [ 0 0 " + PDFPlainNumber(f.Width) + " " + PDFPlainNumber(f.Height) + "]");
    PDFAppendLine(body, "/Resources " + N(resourcesObject) + " 0 R");
    const auto& links = LinkTable[page - 1];
    if (!links.empty()) {
        QByteArray annots = "/Annots [";
        for (const PDFLinkRecord& l : links) {
            // Records hold the top-left corner and size in points, so the rectangle runs from (X,
            // Y) down to (X + W, Y - H); Border [0 0 0] draws no outline.
            annots += "<</Type /Annot /Subtype /Link /Rect [" + PDFPlainNumber(l.X) + " " + PDFPlainNumber(l.Y) + " " +
                      PDFPlainNumber(l.X + l.W) + " " + PDFPlainNumber(l.Y - l.H) + "] /Border [0 0 0] ";
            // A link without a target is written with no action.
            if (!l.Target.isEmpty()) annots += "/A <</S /URI /URI (" + PDFEscapeText(UriBytes(l.Target)) + ")>>";
            annots += ">>" + kCrLf;
        }
        annots += "]";
        PDFAppendLine(body, annots);
    }
    PDFAppendLine(body, "/Contents " + N(2 * page) + " 0 R");
    PDFAppendLine(body, ">>");
    return body;
}

void PDFPrinter::WriteCatalog(int pagesObject, int firstPageObject)
{
    QByteArray body;
    PDFAppendLine(body, "<<");
    PDFAppendLine(body, "/Type /Catalog");
    PDFAppendLine(body, "/Pages " + N(pagesObject) + " 0 R");

    QByteArray destination;
    // Zoom 0 fits the page, 1 fits its width, 2 opens at actual size, and any other value is a
    // percentage, so 150 gives /XYZ null null 1.50.
    const int zoom = ZoomMode.value_or(0);
    switch (zoom) {
    case 0: destination = "/Fit"; break;
    case 1: destination = "/FitH null"; break;
    case 2: destination = "/XYZ null null 1"; break;
    default: destination = "/XYZ null null " + PDFFormatNumber(zoom / 100.0, 2); break;
    }
    PDFAppendLine(body, "/OpenAction [" + N(firstPageObject) + " 0 R " + destination + "]");

    // An unset layout counts as 0. Layout 3 passes PDFSetLayoutMode but writes no /PageLayout.
    switch (LayoutMode.value_or(0)) {
    case 0: PDFAppendLine(body, "/PageLayout /SinglePage"); break;
    case 1: PDFAppendLine(body, "/PageLayout /OneColumn"); break;
    case 2: PDFAppendLine(body, "/PageLayout /TwoColumnLeft"); break;
    default: break;
    }

    // A dictionary holds one /PageMode; with both settings the outline panel is the one shown.
    if (UseOutlines) PDFAppendLine(body, "/PageMode /UseOutlines");
    else if (UseThumbs) PDFAppendLine(body, "/PageMode /UseThumbs");

    if (HasViewerPreferences) {
        PDFAppendLine(body, "/ViewerPreferences<<");
        // The preference number is read digit by digit, so 26 hides the menu bar and shows the
        // document title. Digits outside 1 to 6 are ignored, and a repeated digit counts once.
        const QByteArray digits = PDFWholeNumber(ViewerPreferences);
        static const std::pair<char, const char*> kPrefs[] = {
            {'2', "/HideMenubar true"},   {'1', "/HideToolbar true"},  {'3', "/HideWindowUI true"},
            {'6', "/DisplayDocTitle true"}, {'5', "/CenterWindow true"}, {'4', "/FitWindow true"},
        };
        for (const auto& [digit, line] : kPrefs)
            if (digits.contains(digit)) PDFAppendLine(body, line);
        PDFAppendLine(body, ">>");
    }
    PDFAppendLine(body, ">>");
    WriteObject(body);
}

void PDFPrinter::WriteXref()
{
    // The size counts object 0, the head of the free list, plus every object written; the offset
    // is taken before the table is added.
    const int size = ObjectCount + 1;
    const qint64 xrefOffset = ByteTotal;
    QByteArray block;
    PDFAppendLine(block, "xref");
    PDFAppendLine(block, "0 " + N(size));
    PDFAppendLine(block, "0000000000 65535 f");
    for (int i = 1; i < size; ++i) PDFAppendLine(block, N(ObjectOffsets[i]).rightJustified(10, '0') + " 00000 n");
    PDFAppendLine(block, "trailer");
    PDFAppendLine(block, "<< /Size " + N(size));
    // The catalog is the last object written, so its number is ObjectCount.
    PDFAppendLine(block, "/Root " + N(ObjectCount) + " 0 R");
    PDFAppendLine(block, "/Info 1 0 R");
    PDFAppendLine(block, ">>");
    PDFAppendLine(block, "startxref");
    PDFAppendLine(block, N(xrefOffset));
    WriteRaw(block);
}

// ---------------------------------------------------------------- page setup

PDFPrinter::PageFormat& PDFPrinter::CurrentFormat()
{
    // Grows the list when FormatIndex has passed its end; new entries stay default formats until
    // they are assigned.
    if (Formats_.size() < static_cast<size_t>(FormatIndex)) Formats_.resize(FormatIndex);
    return Formats_[FormatIndex - 1];
}

// The const form does not grow the list, so FormatIndex must already be within it.
const PDFPrinter::PageFormat& PDFPrinter::CurrentFormat() const { return Formats_[FormatIndex - 1]; }

// Code 0 selects points, 1 millimetres and 2 centimetres; any other code gives a warning and uses
// centimetres.
void PDFPrinter::PDFSetUnit(int str_Unite)
{
    switch (str_Unite) {
    case 0: ScaleFactor = 1; break;
    case 1: ScaleFactor = 72 / 25.4; break;
    case 2: ScaleFactor = 72 / 2.54; break;
    default:
        Message(QStringLiteral("Code Unité de Mesure - "),
                QStringLiteral("Code unité de mesure incorrect : ") + QString::number(str_Unite) +
                    QStringLiteral(".\r\nL'Unité de Mesure utilisée sera le centimètre."));
        ScaleFactor = 72 / 2.54;
    }
}

QString PDFPrinter::PDFGetUnit() const
{
    // These exact comparisons hold because the setter stores the same expressions; any other scale
    // gives an empty name.
    if (ScaleFactor == 1) return QStringLiteral("pt");
    if (ScaleFactor == 72 / 25.4) return QStringLiteral("mm");
    if (ScaleFactor == 72 / 2.54) return QStringLiteral("cm");
    return {};
}

// Sets only the current page's entry; codes outside 0 to 4 give a warning and use A4.
void PDFPrinter::PDFFormatPage(int str_FormatPage)
{
    int code = str_FormatPage;
    if (code < 0 || code > 4) {
        Message(QStringLiteral("Format de Page - "),
                QStringLiteral("Code format de page incorrect : ") + QString::number(code) +
                    QStringLiteral(".\r\nLe Format de page utilisé sera le format A4."));
        code = 0;
    }
    CurrentFormat().Width = kFormats[code].Width;
    CurrentFormat().Height = kFormats[code].Height;
}

void PDFPrinter::PDFFormatPage(const std::array<double, 2>& str_FormatPage)
{
    CurrentFormat().Width = str_FormatPage[0];
    CurrentFormat().Height = str_FormatPage[1];
}

// Accepts an int code, or a list whose first two items are doubles. A list of ints such as [600,
// 800] is not accepted and falls back to A4 with a message.
void PDFPrinter::PDFFormatPage(const QVariant& str_FormatPage)
{
    const int type = str_FormatPage.typeId();
    if (type == QMetaType::Int) {
        PDFFormatPage(str_FormatPage.toInt());
        return;
    }
    if (type == QMetaType::QVariantList) {
        const QVariantList list = str_FormatPage.toList();
        if (list.size() >= 2 && list[0].typeId() == QMetaType::Double && list[1].typeId() == QMetaType::Double) {
            PDFFormatPage(std::array<double, 2>{list[0].toDouble(), list[1].toDouble()});
            return;
        }
    }
    Message(QStringLiteral("Format de Page - "),
            QStringLiteral("Code format de page incorrect : ") + str_FormatPage.toString() +
                QStringLiteral(".\r\nLe Format de page utilisé sera le format A4"));
    PDFFormatPage(0);
}

// Both sides are rounded first. Code 0 swaps them, so A4 becomes 842 by 595, and a second call
// with 0 swaps them back. Any code other than 0 and 1 gives a warning and keeps portrait.
void PDFPrinter::PDFOrientation(int str_Orientation)
{
    PageFormat& f = CurrentFormat();
    const double w = PDFRoundEven(f.Width);
    const double h = PDFRoundEven(f.Height);
    if (str_Orientation == 0) {
        f.Width = h;
        f.Height = w;
        f.Orientation = "l";
        return;
    }
    if (str_Orientation != 1) {
        Message(QStringLiteral("Type d'Orientation de Page - "),
                QStringLiteral("Code orientation de page incorrect : ") + QString::number(str_Orientation) +
                    QStringLiteral(".\r\nL'Orientation de la page sera le mode portrait."));
    }
    f.Width = w;
    f.Height = h;
    f.Orientation = "p";
}

void PDFPrinter::PDFPageWidth(double in_PageWidth) { CurrentFormat().Width = in_PageWidth; }
double PDFPrinter::PDFGetPageWidth() const { return CurrentFormat().Width; }
void PDFPrinter::PDFPageHeight(double in_PageHeight) { CurrentFormat().Height = in_PageHeight; }
double PDFPrinter::PDFGetPageHeight() const { return CurrentFormat().Height; }

// Margins are 16-bit whole numbers; values beyond that range stop at its ends.
void PDFPrinter::PDFSetLeftMargin(double in_left) { LeftMargin = Clamp16(PDFRoundEven(in_left)); }
// Rounding is half-even, so 2.5 gives 2 and 3.5 gives 4.
void PDFPrinter::PDFSetRightMargin(double in_right) { RightMargin = Clamp16(PDFRoundEven(in_right)); }
void PDFPrinter::PDFSetTopMargin(double in_top) { TopMargin = Clamp16(PDFRoundEven(in_top)); }
void PDFPrinter::PDFSetBottomMargin(double in_bottom) { BottomMargin = Clamp16(PDFRoundEven(in_bottom)); }
void PDFPrinter::PDFSetCellMargin(double in_cell) { CellMargin = Clamp16(PDFRoundEven(in_cell)); }

void PDFPrinter::PDFSetMargins(int in_left, int in_top, int in_right, int in_bottom)
{
    LeftMargin = Clamp16(in_left);
    TopMargin = Clamp16(in_top);
    // -1 repeats the left or top margin for the right or bottom.
    RightMargin = Clamp16(in_right == -1 ? in_left : in_right);
    BottomMargin = Clamp16(in_bottom == -1 ? in_top : in_bottom);
}

// The cursor is reported rounded half-even and held to 16 bits.
int PDFPrinter::PDFGetX() const { return Clamp16(PDFRoundEven(CurrentX)); }
int PDFPrinter::PDFGetY() const { return Clamp16(PDFRoundEven(CurrentY)); }

void PDFPrinter::PDFSetLayoutMode(int pLayoutMode)
{
    // Codes 0 to 3 are kept; any other code gives a warning and uses 0.
    if (pLayoutMode < 0 || pLayoutMode > 3) {
        Message(QStringLiteral("Layout Mode - "), QStringLiteral("Layout incorrect : ") + QString::number(pLayoutMode) +
                                                      QStringLiteral(".\r\nLe Layout utilisé sera le layout simple."));
        pLayoutMode = 0;
    }
    LayoutMode = pLayoutMode;
}

void PDFPrinter::PDFSetViewerPreferences(int pViewerPref)
{
    // Setting any value, 0 included, makes WriteCatalog write a /ViewerPreferences dictionary.
    ViewerPreferences = pViewerPref;
    HasViewerPreferences = true;
}

} // namespace kx
