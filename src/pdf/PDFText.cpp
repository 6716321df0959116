// Fonts, text and colours of the PDF writer.
#include "pdf/PDFPrinter.h"

#include "pdf/PDFNumber.h"
#include "pdf/WinAnsi.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kx {

namespace {

QByteArray F2(double v) { return PDFFormatNumber(v, 2); }
QByteArray F5(double v) { return PDFFormatNumber(v, 5); }

// Counts one byte value; PDFUnderline uses it for the blanks that full justification widens.
int CountOf(const QByteArray& text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

} // namespace

// ---------------------------------------------------------------- font list and metrics

void PDFPrinter::PDFLoadAfm(const QString& sPathAFM)
{
    // Text already drawn names its font by its place in the list; a new list in the middle of a
    // document would leave those names pointing at fonts that are never written.
    if (State_ == DocState::Open) return;
    // Only readable files ending in lower-case ".afm" count, and only when the name without the
    // suffix is one of StandardFontNames(): "Helvetica-Bold.afm" adds "Helvetica-Bold".
    const QDir dir(sPathAFM);
    QStringList names;
    for (const QString& file : dir.entryList(QDir::Files | QDir::Readable)) {
        if (!file.endsWith(QLatin1String(".afm"))) continue;
        const QString name = file.left(file.size() - 4);
        if (StandardFontNames().contains(name)) names << name;
    }
    // A folder with nothing usable leaves the earlier list and folder in place.
    if (names.isEmpty()) return;
    // Sorting fixes each font's resource number, which is its place in this list plus one.
    std::sort(names.begin(), names.end());
    FontFiles = names;
    AfmFolder = sPathAFM;
}

const AfmWidthTable& PDFPrinter::Widths(const QString& fontName)
{
    // The cache key is the full path, so the same font in another folder is read again.
    const QString path = QDir(AfmFolder).filePath(fontName + QStringLiteral(".afm"));
    const auto it = WidthCache_.find(path);
    if (it != WidthCache_.end()) return it->second;
    QFile file(path);
    // An empty name or a file that cannot be opened throws PDFError with the path, and nothing is
    // cached for it.
    if (fontName.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw PDFError(QStringLiteral("Fichier de métriques introuvable : ") + path + QStringLiteral("."));
    // std::map keeps its elements in place on insertion, so the returned reference stays valid
    // while later fonts are added.
    return WidthCache_.emplace(path, ParseAfmWidths(file.readAll(), IsSymbolicFont(fontName))).first->second;
}

double PDFPrinter::WidthOf(const QByteArray& text, const QString& fontName, int size)
{
    const AfmWidthTable& table = Widths(fontName);
    long long sum = 0;
    // Widths count per 1000 units of font size, as in AFM files. Bytes are taken unsigned so
    // WinAnsi codes above 127 index 128 to 255. Two glyphs of width 500 at size 12 give 1000 × 12
    // / 1000 = 12 points.
    for (char c : text) sum += table[static_cast<unsigned char>(c)];
    return static_cast<double>(sum) * size / 1000.0;
}

double PDFPrinter::PDFGetStringWidth(const QString& str_Txt, const QString& str_FName, int in_FSize)
{
    // The text is converted to WinAnsi first, so it is measured as the bytes that get written. An
    // empty font name means the current font.
    return WidthOf(ToWinAnsi(str_Txt), str_FName.isEmpty() ? FontName : str_FName, in_FSize);
}

int PDFPrinter::FontResourceNumber() const
{
    // PDFWriteFonts writes the list in the same order as /F1, /F2 and so on, so index 0 is /F1. A
    // name not in the list gives 0.
    const qsizetype i = FontFiles.indexOf(FontName);
    return i < 0 ? 0 : static_cast<int>(i) + 1;
}

// The resource number of the current font, after making sure that the font is in the document's
// list and its metrics can be read; a font that would end up as a reference to nothing stops here.
int PDFPrinter::UsableFont()
{
    if (FontName.isEmpty()) throw PDFError(QStringLiteral("Aucune police choisie."));
    const int n = FontResourceNumber();
    if (n == 0)
        throw PDFError(QStringLiteral("Police non chargée : ") + FontName + QStringLiteral(" (dossier ") + AfmFolder +
                       QStringLiteral(")."));
    // Reading the metrics here makes a missing .afm throw before TextOut writes anything.
    Widths(FontName);
    return n;
}

// ---------------------------------------------------------------- font choice

void PDFPrinter::PDFSetFont(int str_Fontname, int in_FontSize, int str_Style)
{
    static const char* const kFamilies[] = {"Helvetica", "Courier", "Times", "Symbol", "ZapfDingbats"};
    // An unknown family falls back to Times-Roman at the given size and ignores the style.
    if (str_Fontname < 0 || str_Fontname > 4) {
        Message(QStringLiteral("Nom de Font - "),
                QStringLiteral("Nom de font incorrecte : ") + QString::number(str_Fontname) +
                    QStringLiteral(".\r\nLa font utilisée sera Times New Roman non gras , non italique."));
        Italic = Bold = false;
        FontName = QStringLiteral("Times-Roman");
        FontSize = in_FontSize;
        return;
    }
    // Underline is not cleared here: it stays pending until the next TextOut uses it.
    Italic = Bold = false;
    // The style is read as decimal digits, each a flag: 1 italic, 2 bold, 3 underline. So 12 is
    // bold italic, 3 only underlines, and 0 sets nothing.
    const QByteArray digits = PDFWholeNumber(str_Style);
    if (digits.contains('1')) Italic = true;
    if (digits.contains('2')) Bold = true;
    if (digits.contains('3')) Underline = true;

    QString name = QString::fromLatin1(kFamilies[str_Fontname]);
    // Times uses Roman and Italic suffixes, while Helvetica and Courier use Oblique and the bare
    // family name: family 0 with style 12 gives Helvetica-BoldOblique.
    if (str_Fontname == 2) {
        name += Italic && Bold ? "-BoldItalic" : Bold ? "-Bold" : Italic ? "-Italic" : "-Roman";
    } else if (!IsSymbolicFont(name)) {
        // Symbol and ZapfDingbats come in one style only.
        name += Italic && Bold ? "-BoldOblique" : Bold ? "-Bold" : Italic ? "-Oblique" : "";
    }
    FontName = name;
    FontSize = in_FontSize;
}

// ---------------------------------------------------------------- text

QByteArray PDFPrinter::PDFUnderline(int mode, const QByteArray& text, double x, double y)
{
    const double k = ScaleFactor;
    const double H = PageHeightPt();
    // The rounded width of the text "up" in the current font shifts the mode-0 bar from the
    // baseline by up × FontSize / 1000 points, less 2.
    const double up = PDFRoundEven(WidthOf("up", FontName, FontSize));
    const int blanks = CountOf(text, ' ');
    const double tw = WidthOf(text, FontName, FontSize);
    // The text's own width already holds its blanks; full justification widens each of them.
    const double W = tw + blanks * WordSpacing;
    // With word spacing set, the bar is shortened by one cell margin per word (blanks plus one).
    const double D = W - (WordSpacing != 0 ? (blanks + 1) * CellMargin : 0);
    // The thickness follows the length and is negative, so the bar is drawn down from Y: a
    // 100-point bar is 0.2 points thick.
    const double h = D * (-2.0 / 1000);
    double X, Y, width;
    // Mode 0 takes x and y in points and adds the left margin, matching where TextOut's Td puts
    // the text. Any other mode uses the point as given, 3 points lower and one cell margin
    // shorter.
    if (mode == 0) {
        X = PDFRoundEven(LeftMargin * k + x);
        Y = H - (y - up / 1000 * FontSize) - 2;
        width = D;
    } else {
        X = x;
        Y = y - 3;
        width = D - CellMargin;
    }
    return F2(X) + " " + F2(Y) + " " + F2(width) + " " + F2(h) + " re f";
}

void PDFPrinter::PDFTextOut(const QString& str_Text, double x, double y)
{
    if (!Drawing()) return;
    TextOut(ToWinAnsi(str_Text), x, y);
}

void PDFPrinter::TextOut(const QByteArray& text, double x, double y)
{
    // A zero coordinate means continue at the current position, so 0 itself cannot be asked for.
    if (x == 0) x = CurrentX;
    if (y == 0) y = CurrentY;
    // The font checks come before any line is written, so a PDFError leaves the page as it was.
    const int n = UsableFont();
    // A size of 0 becomes 10 for this and all later text.
    if (FontSize == 0) FontSize = 10;
    const double k = ScaleFactor;
    const double width = WidthOf(text, FontName, FontSize);
    QByteArray u;
    // The underline is worked out now but written after ET, inside the same q/Q, so its filled bar
    // takes the text colour.
    if (Underline) u = PDFUnderline(0, text, x * k, y * k);

    // q and Q save and restore the graphics state, so the text colour does not carry into later
    // shapes.
    if (!TextColorOp.isEmpty()) Line("q " + TextColorOp + " ");
    Line("%DEBUT_TEXT/%");
    Line("BT");
    // A rotation applies to one text call only and is cleared once used.
    if (Rotation != 0) {
        PDFWriteTextMatrix(Rotation, x, y);
        Rotation = 0;
    } else {
        Line(F2((LeftMargin + x) * k) + " " + F2(PageHeightPt() - y * k) + " Td");
    }
    Line("/F" + PDFWholeNumber(n) + " " + F2(FontSize) + " Tf");
    Line("(" + PDFEscapeText(text) + ") Tj");
    Line("ET");
    if (Underline) Line(u);
    if (!TextColorOp.isEmpty()) Line("Q");
    Line("%FIN_TEXT/%");
    // Underline likewise applies to a single call.
    Underline = false;
    // Widths and sizes are points; the position is kept in the document's unit.
    CurrentX = x + width / k;
    // In centimetres, a 50-point width moves CurrentX by 1.76 and size 12 moves CurrentY by 0.42.
    CurrentY = y + FontSize / k;
}

void PDFPrinter::PDFWriteTextMatrix(double angle, double x, double y)
{
    const double k = ScaleFactor;
    // Degrees become radians with pi taken as 3.1416. PDFSetRotation stores the negated angle, so
    // the matrix [cos −sin sin cos] turns a positive caller angle counterclockwise on the page.
    const double a = angle * 3.1416 / 180;
    Line(F5(std::cos(a)) + " " + F5(-std::sin(a)) + " " + F5(std::sin(a)) + " " + F5(std::cos(a)) + " " + F2(x * k) +
         " " + F2(PageHeightPt() - y * k) + " Tm");
}

void PDFPrinter::PDFRotatedText(double x, double y, const QString& text, int angle)
{
    // The angle is reset afterwards because PDFTextOut returns early, leaving the rotation set,
    // once the instance has failed.
    PDFSetRotation(angle);
    PDFTextOut(text, x, y);
    PDFSetRotation(0);
}

// ---------------------------------------------------------------- watermark

void PDFPrinter::PDFFiligran(const QString& sFiligran)
{
    // Each later page gets the text once through PDFDrawWatermark; an empty text still turns it
    // on.
    WatermarkOn = true;
    WatermarkText = sFiligran;
}

void PDFPrinter::PDFDrawWatermark()
{
    // Ending a page and beginning the next both ask for it; a page carries it once.
    if (!WatermarkOn || WatermarkPage_ == PageNumber) return;
    WatermarkPage_ = PageNumber;
    // The watermark leaves the caller's font, colour and pending text settings as they were.
    const QString fontName = FontName;
    const int fontSize = FontSize;
    const bool italic = Italic, bold = Bold, underline = Underline;
    const double rotation = Rotation;
    const QByteArray textColor = TextColorOp;
    // Restore's destructor puts the saved settings back on every exit, including a PDFError thrown
    // by the drawing below.
    struct Restore {
        PDFPrinter* p;
        QString fontName;
        int fontSize;
        bool italic, bold, underline;
        double rotation;
        QByteArray textColor;
        ~Restore()
        {
            p->FontName = fontName;
            p->FontSize = fontSize;
            p->Italic = italic;
            p->Bold = bold;
            p->Underline = underline;
            p->Rotation = rotation;
            p->TextColorOp = textColor;
        }
    } restore{this, fontName, fontSize, italic, bold, underline, rotation, textColor};

    // The caller's pending underline is dropped for the watermark and given back by Restore.
    Underline = false;
    // Family 0 with style 2 is Helvetica-Bold, here at 50 points and in pink.
    PDFSetFont(0, 50, 2);
    PDFSetTextColor(PDFRgb{255, 192, 203});
    // Measured in points in the font just set, since the empty name means the current font.
    const double w = PDFGetStringWidth(WatermarkText, QString(), 50);
    // Centred along the 45 degree diagonal the text is turned by.
    const double s = std::sin(std::numbers::pi / 4);
    const double c = std::cos(std::numbers::pi / 4);
    // y adds the text's vertical reach, sin 45 × w, to the page height, and x takes its horizontal
    // reach, cos 45 × w, from the page width, before each is divided.
    const double y = (s * w + PDFGetPageHeight()) / 2.15;
    const double x = (PDFGetPageWidth() - c * w) / 2.75;
    // Drawn through PDFRotatedText, so the watermark passes the same font checks as caller text.
    // The page is already marked, so a failure is not retried on it.
    PDFRotatedText(x, y, WatermarkText, 45);
}

// ---------------------------------------------------------------- font objects

void PDFPrinter::PDFWriteFonts()
{
    // Every listed font gets an object, whether or not any text used it.
    for (const QString& name : FontFiles)
        PDFWriteFontObject("Type1", name, IsSymbolicFont(name) ? QByteArray() : QByteArray("WinAnsiEncoding"));
}

void PDFPrinter::PDFWriteFontObject(const QByteArray& subtype, const QString& name, const QByteArray& encoding)
{
    ++FontCount;
    // FontCount counts from 1, so the vector grows to FontCount + 1 and slot 0 stays unused. The
    // slot gets the object number that the next WriteObject call is taken to use.
    if (FontObjectNumbers.size() <= static_cast<size_t>(FontCount)) FontObjectNumbers.resize(FontCount + 1);
    FontObjectNumbers[FontCount] = ObjectCount + 1;
    QByteArray body;
    PDFAppendLine(body, "<< /Type /Font");
    PDFAppendLine(body, "/Subtype /" + subtype);
    PDFAppendLine(body, "/Name /F" + PDFWholeNumber(FontCount));
    PDFAppendLine(body, "/BaseFont /" + name.toLatin1());
    // Symbol and ZapfDingbats keep their built-in encoding.
    if (!encoding.isEmpty()) PDFAppendLine(body, "/Encoding /" + encoding);
    PDFAppendLine(body, ">>");
    WriteObject(body);
}

// ---------------------------------------------------------------- colours

PDFRgb PDFPrinter::PDFSplitColor(double colour)
{
    // The number packs red + 256 × green + 65536 × blue: 255 is red, 32768 gives (0, 128, 0), and
    // 16711680 is blue. Fractions are dropped; negatives, values above 16777215 and NaN fail the
    // negated test and throw.
    const double whole = std::floor(colour);
    if (!(whole >= 0 && whole <= 16777215))
        throw PDFError(QStringLiteral("Couleur hors limites : ") + QString::fromLatin1(PDFPlainNumber(colour)) +
                       QStringLiteral("."));
    const long n = static_cast<long>(whole);
    const int b = static_cast<int>(n / 65536);
    const long rest = n - b * 65536L;
    const int g = static_cast<int>(rest / 256);
    const int r = static_cast<int>(rest - g * 256);
    return {r, g, b};
}

PDFRgb PDFPrinter::PDFParseHtmlColor(const QString& text)
{
    // Only one leading # is removed.
    QString digits = text.startsWith('#') ? text.mid(1) : text;
    // The short form "#0F0" stands for "#00FF00".
    if (digits.size() == 3) digits = QString(digits[0]) + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
    // Short texts are padded with leading zeros, and long ones keep only their last six
    // characters: "#FF" reads as "0000FF" and "#0F0" as "00FF00". Only those six characters are
    // checked, and any non-hex among them throws.
    const QString six = (QStringLiteral("000000") + digits).right(6);
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const char16_t c = six[i].unicode();
        if (c >= '0' && c <= '9') values[i] = c - '0';
        else if (c >= 'a' && c <= 'f') values[i] = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') values[i] = c - 'A' + 10;
        else throw PDFError(QStringLiteral("Code couleur HTML invalide : ") + text + QStringLiteral("."));
    }
    return {values[0] * 16 + values[1], values[2] * 16 + values[3], values[4] * 16 + values[5]};
}

QByteArray PDFPrinter::PDFColorOperator(const PDFRgb& rgb, const QByteArray& kind)
{
    // Each component becomes a fraction with three decimals: (255, 0, 0) gives "1.000 0.000
    // 0.000". TEXT and BORDER produce the fill operator rg, LINE the stroke operator RG, and any
    // other kind an empty result.
    const QByteArray numbers = PDFFormatNumber(rgb.R / 255.0, 3) + " " + PDFFormatNumber(rgb.G / 255.0, 3) + " " +
                               PDFFormatNumber(rgb.B / 255.0, 3);
    if (kind == "TEXT" || kind == "BORDER") return numbers + " rg";
    if (kind == "LINE") return numbers + " RG";
    return {};
}

PDFRgb PDFPrinter::ColourFromText(const QString& text)
{
    // Only #-prefixed text is parsed, and a malformed one throws. Colour names or bare hex digits
    // get a message and black.
    if (text.startsWith('#')) return PDFParseHtmlColor(text);
    Message(QStringLiteral("Couleur HTMl - "), QStringLiteral("Code couleur HTMl invalide ") + text +
                                                   QStringLiteral(".\r\nLa couleur utilisée sera le noir."));
    return {0, 0, 0};
}

void PDFPrinter::PDFSetTextColor(const PDFRgb& gColor) { TextColorOp = PDFColorOperator(gColor, "TEXT"); }
void PDFPrinter::PDFSetTextColor(const QString& gColor) { PDFSetTextColor(ColourFromText(gColor)); }
void PDFPrinter::PDFSetTextColor(double gColor) { PDFSetTextColor(PDFSplitColor(gColor)); }
void PDFPrinter::PDFSetLineColor(const PDFRgb& gColor) { LineColorOp = PDFColorOperator(gColor, "LINE"); }
void PDFPrinter::PDFSetLineColor(const QString& gColor) { PDFSetLineColor(ColourFromText(gColor)); }
void PDFPrinter::PDFSetLineColor(double gColor) { PDFSetLineColor(PDFSplitColor(gColor)); }
// A later PDFDrawLineHor or PDFDrawLineVer replaces this with the fill form of the line colour.
void PDFPrinter::PDFSetDrawColor(const PDFRgb& gColor) { DrawColorOp = PDFColorOperator(gColor, "BORDER"); }
void PDFPrinter::PDFSetDrawColor(const QString& gColor) { PDFSetDrawColor(ColourFromText(gColor)); }
void PDFPrinter::PDFSetDrawColor(double gColor) { PDFSetDrawColor(PDFSplitColor(gColor)); }

} // namespace kx
