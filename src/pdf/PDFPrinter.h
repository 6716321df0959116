#pragma once
// The program's own PDF 1.3 writer. One instance writes one document: set the output file, the
// document information and the page setup, PDFBeginDoc, draw on the current page (text, links, cells,
// lines and shapes, JPEG images), PDFEndPage and PDFNewPage between pages, then PDFEndDoc.
//
// Positions and sizes are user units (points, millimetres or centimetres) measured from the top-left
// corner of the page. Text widths and font sizes are points, turned into user units where they
// advance the current position. The document is built as bytes in memory; PDFEndDoc writes it through a
// QSaveFile, so a failure never leaves half a file behind.
//
// Bad settings are reported with a message box (through the Prompter) and replaced by a fallback.
// Conditions that cannot be drawn around (no metrics for the font, a font that was not loaded, a
// malformed colour text, a full link table) throw PDFError before anything of the call reaches the page.
#include "pdf/AfmMetrics.h"
#include "pdf/JpegReader.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QSaveFile;

namespace kx {

class Prompter;

class PDFError : public std::runtime_error {
public:
    explicit PDFError(const QString& message) : std::runtime_error(message.toStdString()), text_(message) {}
    QString Text() const { return text_; }

private:
    QString text_;
};

// A colour as red, green and blue, each 0 to 255.
struct PDFRgb {
    int R = 0;
    int G = 0;
    int B = 0;
};

// One recorded link, in points from the bottom-left corner: the left edge, the top edge, the width,
// the height measured downward from the top, and the address it opens.
struct PDFLinkRecord {
    double X = 0;
    double Y = 0;
    double W = 0;
    double H = 0;
    QString Target;
};

struct PDFBookmark {
    QString Text;
    int Level = 0;
    double Y = 0;
    int Page = 0;
};

class PDFPrinter {
public:
    // Fonts come from afmFolder, or from DefaultAfmFolder() when it is empty.
    explicit PDFPrinter(const QString& afmFolder = {});
    ~PDFPrinter();
    PDFPrinter(const PDFPrinter&) = delete;
    PDFPrinter& operator=(const PDFPrinter&) = delete;

    // The folder of the standard font metrics used when no other folder is set, and the Debian
    // package that installs them there.
    static QString DefaultAfmFolder();
    static QString DefaultAfmPackage();
    // Where messages go; without one they go to the program's Prompter (Svc().prompter).
    void SetPrompter(Prompter* prompter) { prompter_ = prompter; }

    // ---- Document, objects and file
    void PDFInit();
    // Sets the output file and makes sure it can be created. A failure is reported, the call returns
    // false, and every later drawing and document call of this instance does nothing.
    bool PDFFileName(const QString& str_FileName);
    QString PDFGetFileName() const { return FileName; }
    void PDFTitle(const QString& str_Title) { Title = str_Title; }
    void PDFAuthor(const QString& str_Author) { Author = str_Author; }
    void PDFSubject(const QString& str_Subject) { Subject = str_Subject; }
    void PDFKeywords(const QString& str_Keywords) { Keywords = str_Keywords; }
    void PDFCreator(const QString& str_Creator) { Creator = str_Creator; }
    void PDFProducer(const QString& str_Producer) { Producer = str_Producer; }
    void PDFConfirm(bool boConfirm) { Confirm = boConfirm; }
    void PDFView(bool boView) { View = boView; }
    void PDFBeginDoc();
    void PDFEndPage();
    void PDFNewPage();
    // Finishes the document and writes the file. False when the document could not be written
    // (reported), or when the instance has no document to finish.
    bool PDFEndDoc();
    int PDFPageNumber() const { return PageNumber; }
    int PDFNbPage() const;
    void PDFSetBookmark(const QString& str_Text, int iLevel, double y = -1);

    // ---- Page setup, units, margins and viewer settings
    void PDFSetUnit(int str_Unite);
    QString PDFGetUnit() const;
    void PDFFormatPage(int str_FormatPage);
    void PDFFormatPage(const std::array<double, 2>& str_FormatPage);
    // Any other value: an int is a format code, a list of two doubles a size in points; anything else
    // (a short, a text) takes A4 after the format message.
    void PDFFormatPage(const QVariant& str_FormatPage);
    void PDFOrientation(int str_Orientation);
    void PDFPageWidth(double in_PageWidth);
    double PDFGetPageWidth() const;
    void PDFPageHeight(double in_PageHeight);
    double PDFGetPageHeight() const;
    void PDFSetLeftMargin(double in_left);
    void PDFSetRightMargin(double in_right);
    void PDFSetTopMargin(double in_top);
    void PDFSetBottomMargin(double in_bottom);
    void PDFSetCellMargin(double in_cell);
    double PDFGetLeftMargin() const { return LeftMargin; }
    double PDFGetRightMargin() const { return RightMargin; }
    double PDFGetTopMargin() const { return TopMargin; }
    double PDFGetBottomMargin() const { return BottomMargin; }
    double PDFGetCellMargin() const { return CellMargin; }
    // Right = left when in_right is -1, bottom = top when in_bottom is -1.
    void PDFSetMargins(int in_left, int in_top, int in_right = -1, int in_bottom = -1);
    int PDFGetX() const;
    int PDFGetY() const;
    void PDFSetZoomMode(int pZoomMode) { ZoomMode = pZoomMode; }
    std::optional<int> PDFGetZoomMode() const { return ZoomMode; }
    void PDFSetLayoutMode(int pLayoutMode);
    std::optional<int> PDFGetLayoutMode() const { return LayoutMode; }
    void PDFUseThumbs(bool boThumbs) { UseThumbs = boThumbs; }
    void PDFUseOutlines(bool boOutlines) { UseOutlines = boOutlines; }
    void PDFSetViewerPreferences(int pViewerPref);

    // ---- Fonts, text and colours
    void PDFPathConfiguration(const QString& sPathConfig) { AfmFolder = sPathConfig; }
    // Takes the .afm files of the folder whose names are among the 14 standard fonts, sorted by name.
    // A folder without any keeps the list and the folder as they were; so does a call while a
    // document is open.
    void PDFLoadAfm(const QString& sPathAFM);
    void PDFSetFont(int str_Fontname, int in_FontSize, int str_Style);
    double PDFGetStringWidth(const QString& str_Txt, const QString& str_FName, int in_FSize);
    void PDFTextOut(const QString& str_Text, double x = 0, double y = 0);
    void PDFSetRotation(double pAngle) { Rotation = -pAngle; }
    double PDFTextHeight() const { return FontSize * ScaleFactor; }
    void PDFSetTextColor(const PDFRgb& gColor);
    void PDFSetTextColor(const QString& gColor);
    void PDFSetTextColor(double gColor);
    void PDFSetLineColor(const PDFRgb& gColor);
    void PDFSetLineColor(const QString& gColor);
    void PDFSetLineColor(double gColor);
    void PDFSetDrawColor(const PDFRgb& gColor);
    void PDFSetDrawColor(const QString& gColor);
    void PDFSetDrawColor(double gColor);
    // The colour operators as they will be written ("0 g", "1.000 0.000 0.000 RG").
    QString PDFGetTextColor() const { return QString::fromLatin1(TextColorOp); }
    QString PDFGetLineColor() const { return QString::fromLatin1(LineColorOp); }
    QString PDFGetDrawColor() const { return QString::fromLatin1(DrawColorOp); }
    void PDFFiligran(const QString& sFiligran);

    // ---- Links
    void PDFLink(double x, double y, const QString& str_Text, const QString& str_Link = {});

    // ---- Cells
    void PDFSetAlignement(int gAlignement);
    QString PDFGetAlignement() const;
    void PDFSetBorder(int gBorder);
    void PDFSetFill(bool bFill) { Fill = bFill; }
    // URLLink is accepted and not used: cells carry no links.
    void PDFCell(const QString& str_Text, double x, double y, double W, double H, const QString& URLLink = {});

    // ---- Lines and shapes
    void PDFSetLineStyle(int pLineStyle);
    void PDFSetLineWidth(double pLineWidth) { LineWidth = pLineWidth; }
    void PDFSetDrawMode(int pDrawMode);
    void PDFDrawLineHor(double x, double y, double W);
    void PDFDrawLineVer(double x, double y, double H);
    void PDFDrawLine(double x1, double y1, double x2, double y2);
    void PDFDrawRectangle(double x, double y, double W, double H, const QString& URLLink = {});
    // ry = 0 draws a circle of diameter rx.
    void PDFDrawEllipse(double x, double y, double rx, double ry, const QString& URLLink = {});
    // Points x0, y0, x1, y1, ...; a trailing odd value is ignored, fewer than one point draws nothing.
    void PDFDrawPolygon(const std::vector<double>& pParam);

    // ---- JPEG images
    // Returns the size used (W and H worked out when given as 0), or an empty size when the image
    // was not placed (after its message).
    QSizeF PDFImage(const QString& pFileName, double x, double y, double W = 0, double H = 0,
                    const QString& URLLink = {});
    int PDFImageWidth(const QString& pFileName);
    int PDFImageHeight(const QString& pFileName);

    // ---- Read-only views of the state, for callers that check their work
    const QByteArray& PageContent() const { return PageBuffer; }
    const QByteArray& DocumentBytes() const { return Out_; }
    const QStringList& FontList() const { return FontFiles; }
    QString AfmFolderPath() const { return AfmFolder; }
    QString CurrentFontName() const { return FontName; }
    int CurrentFontSize() const { return FontSize; }
    bool UnderlinePending() const { return Underline; }
    double CurrentXPosition() const { return CurrentX; }
    double CurrentYPosition() const { return CurrentY; }
    QString BorderCode() const { return Border; }
    QString AlignmentCode() const { return Alignment; }
    // Links recorded on a page (1-based); empty for pages without links.
    std::vector<PDFLinkRecord> PageLinks(int page) const;
    const std::vector<PDFBookmark>& Bookmarks() const { return Bookmarks_; }
    bool Failed() const { return Failed_; }
    // Why the output file could not be created or written, in the system's words; empty while it
    // could.
    QString FileError() const { return FileError_; }

    // The most links one page can carry, and the last page that can carry links.
    static constexpr int kMaxLinksPerPage = 1000;
    static constexpr int kMaxLinkPages = 1000;

private:
    friend struct PDFPrinterTestAccess; // reaches the one-line cell writer in tests

    enum class DocState { Idle, Open, Finished };
    struct PageFormat {
        double Width = 595.28;
        double Height = 841.89;
        QByteArray Orientation = "p";
    };

    // Messages
    void Message(const QString& topic, const QString& text);
    void Information(const QString& topic, const QString& text);

    // Document structure
    void PDFAppendLine(QByteArray& buffer, const QByteArray& text) const;
    void Line(const QByteArray& text) { PDFAppendLine(PageBuffer, text); }
    void WriteRaw(const QByteArray& block);
    void WriteObject(const QByteArray& body);
    void OpenContentStream();
    void CloseContentStream();
    void WriteInfo();
    void WriteCatalog(int pagesObject, int firstPageObject);
    QByteArray PageObjectBody(int page, int pagesObject, int resourcesObject) const;
    void WriteXref();
    bool SaveFile();
    PageFormat& CurrentFormat();
    const PageFormat& CurrentFormat() const;
    double PageHeightPt() const { return CurrentFormat().Height; }
    bool Drawing() const { return !Failed_; }

    // Fonts and text
    const AfmWidthTable& Widths(const QString& fontName);
    double WidthOf(const QByteArray& text, const QString& fontName, int size);
    int FontResourceNumber() const;
    int UsableFont();
    QByteArray PDFUnderline(int mode, const QByteArray& text, double x, double y);
    void TextOut(const QByteArray& text, double x, double y);
    void PDFWriteTextMatrix(double angle, double x, double y);
    void PDFRotatedText(double x, double y, const QString& text, int angle);
    void PDFDrawWatermark();
    void PDFWriteFonts();
    void PDFWriteFontObject(const QByteArray& subtype, const QString& name, const QByteArray& encoding);
    PDFRgb ColourFromText(const QString& text);
    static PDFRgb PDFSplitColor(double colour);
    static PDFRgb PDFParseHtmlColor(const QString& text);
    static QByteArray PDFColorOperator(const PDFRgb& rgb, const QByteArray& kind);

    // Links
    void CheckLinkRoom() const;
    void PDFAddLink(const PDFLinkRecord& record);
    void AddAreaLink(double x, double y, double w, double h, const QString& target);

    // Cells
    void PDFCellLine(const QByteArray& text, double x, double y, double w, double h);

    // Shapes
    void ColourLines();
    void StrokeSetup();
    QByteArray Point(double px, double py) const;
    void PDFMoveTo(double px, double py) { Line(Point(px, py) + " m"); }
    void PDFLineTo(double px, double py) { Line(Point(px, py) + " l"); }
    QByteArray PDFCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) const;
    QByteArray PDFDashPattern(int code);

    // Images
    bool ImageNameAccepted(const QString& fileName);
    std::optional<PDFImageInfo> PDFReadJpeg(const QString& path);
    QByteArray ImageObjectBody(int n) const;

    Prompter* prompter_ = nullptr;

    // Output
    QString FileName;
    QString OutputPath;
    std::unique_ptr<QSaveFile> OutputFile;
    QByteArray Out_;
    qint64 ByteTotal = 0;
    bool Failed_ = false;
    QString FileError_;
    DocState State_ = DocState::Idle;
    int PagesWritten_ = 0;

    // Document information
    QString Title, Author, Subject, Keywords, Creator, Producer;
    bool Confirm = false;
    bool View = false;

    // Page setup
    double ScaleFactor = 72 / 2.54;
    std::vector<PageFormat> Formats_; // entry k-1 is page-format entry k
    int FormatIndex = 1;
    int LeftMargin = 1, TopMargin = 1, RightMargin = 1, BottomMargin = 1;
    int CellMargin = 3;
    double CurrentX = 1, CurrentY = 1;
    double LineWidth = 0.567;
    std::optional<int> ZoomMode;
    std::optional<int> LayoutMode;
    int ViewerPreferences = 0;
    bool HasViewerPreferences = false;
    bool UseThumbs = false;
    bool UseOutlines = false;

    // Objects
    int PageNumber = 0;
    int ObjectCount = 0;
    QByteArray ObjectBuffer;
    QByteArray PageBuffer;
    std::vector<qint64> ObjectOffsets; // by object number; slot 0 unused
    std::vector<int> FontObjectNumbers;
    int FontCount = 0;
    int ImageCount = 0;

    // Fonts and text
    QString AfmFolder;
    QStringList FontFiles;
    std::map<QString, AfmWidthTable> WidthCache_; // by metrics file path, read once each
    QString FontName;
    int FontSize = 0;
    bool Underline = false;
    bool Italic = false;
    bool Bold = false;
    double Rotation = 0;
    bool WatermarkOn = false;
    QString WatermarkText;
    int WatermarkPage_ = 0; // the last page that got the watermark
    double WordSpacing = 0;
    QByteArray TextColorOp = "0 g";
    QByteArray LineColorOp = "0 G";
    QByteArray DrawColorOp = "0 g";

    // Links
    std::vector<std::vector<PDFLinkRecord>> LinkTable; // by page, index page-1
    int PageLinkCount = 0;

    // Cells
    QString Alignment;
    QString Border;
    bool Fill = false;
    double CellLinkX = 0, CellLinkY = 0;

    // Shapes
    QByteArray DashOp;
    QByteArray DrawModeOp;

    // Images
    std::vector<PDFImageInfo> Images;
    double LastImageWidth = 0, LastImageHeight = 0;

    std::vector<PDFBookmark> Bookmarks_;
};

} // namespace kx
