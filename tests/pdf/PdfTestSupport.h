#pragma once
// Helpers shared by the PDF writer tests: fixtures, a prompter that keeps every message with its icon,
// a reader of the written structure, and the external PDF tools.
#include "common/Files.h"
#include "pdf/PDFNumber.h"
#include "pdf/PDFPrinter.h"
#include "platform/Prompter.h"
#include "common/doubles/TestServices.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kx {

// Reaches the private one-line cell writer.
struct PDFPrinterTestAccess {
    static void CellLine(PDFPrinter& p, const QByteArray& text, double x, double y, double w, double h)
    {
        p.PDFCellLine(text, x, y, w, h);
    }
    static void SetBorder(PDFPrinter& p, const QString& border) { p.Border = border; }
};

} // namespace kx

namespace kx::pdftest {

using kx::test::ReadAll;
using kx::test::WriteAll;


inline QString Fixture(const QString& name) { return QStringLiteral(KX_TEST_SOURCE_DIR "/pdf/fixtures/") + name; }
inline QString FixtureFonts() { return Fixture("afm"); }

struct ShownMessage {
    QString text;
    QString title;
    Icon icon;
};

class RecordingPrompter : public Prompter {
public:
    std::vector<ShownMessage> shown;
    std::function<void(const ShownMessage&)> onShow;

    Answer Ask(const QString& text, const QString& title, Buttons, Icon icon) override
    {
        shown.push_back({text, title, icon});
        if (onShow) onShow(shown.back());
        return Answer::Ok;
    }
    std::optional<QString> Input(const QString&, const QString&, const QString&, bool) override { return {}; }
};

// The lines of a content text, split at CR LF.
inline QList<QByteArray> Lines(const QByteArray& content)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype end = content.indexOf("\r\n", start);
        if (end < 0) {
            out << content.mid(start);
            break;
        }
        out << content.mid(start, end - start);
        start = end + 2;
    }
    return out;
}

// The document as its cross-reference table describes it.
struct ParsedPdf {
    QByteArray bytes;
    std::vector<qint64> offsets; // by object number, slot 0 unused
    qint64 xrefOffset = -1;
    int size = 0;

    // Text of object n from its "n 0 obj" line to its "endobj".
    QByteArray Object(int n) const
    {
        const qint64 start = offsets.at(n);
        const qint64 end = bytes.indexOf("endobj\r\n", start);
        return bytes.mid(start, end + 8 - start);
    }
    // Body of object n: the lines between "n 0 obj" and "endobj".
    QByteArray Body(int n) const
    {
        const QByteArray o = Object(n);
        const qint64 first = o.indexOf("\r\n") + 2;
        return o.mid(first, o.size() - first - 8);
    }
    int CatalogNumber() const { return size - 1; }
};

// Reads the xref table and checks what every reader relies on: each entry points at its object's
// number line, startxref points at "xref", every entry is 20 bytes, and each content stream's length
// object equals the bytes between "stream" CR LF and "endstream".
inline ParsedPdf ParseAndCheck(const QByteArray& bytes)
{
    ParsedPdf p;
    p.bytes = bytes;
    const qint64 sx = bytes.lastIndexOf("startxref\r\n");
    EXPECT_GE(sx, 0);
    if (sx < 0) return p;
    const qint64 sxEnd = bytes.indexOf("\r\n", sx + 11);
    p.xrefOffset = bytes.mid(sx + 11, sxEnd - sx - 11).toLongLong();
    EXPECT_EQ(bytes.mid(p.xrefOffset, 6), QByteArray("xref\r\n"));
    const qint64 countLine = p.xrefOffset + 6;
    const qint64 countEnd = bytes.indexOf("\r\n", countLine);
    const QList<QByteArray> head = bytes.mid(countLine, countEnd - countLine).split(' ');
    p.size = head.value(1).toInt();
    qint64 entry = countEnd + 2;
    EXPECT_EQ(bytes.mid(entry, 20), QByteArray("0000000000 65535 f\r\n"));
    p.offsets.assign(p.size, 0);
    for (int i = 1; i < p.size; ++i) {
        const QByteArray e = bytes.mid(entry + 20 * i, 20);
        EXPECT_TRUE(e.endsWith(" 00000 n\r\n")) << e.constData();
        p.offsets[i] = e.left(10).toLongLong();
        const QByteArray numberLine = QByteArray::number(i) + " 0 obj\r\n";
        EXPECT_EQ(bytes.mid(p.offsets[i], numberLine.size()), numberLine) << "object " << i;
        EXPECT_EQ(bytes.mid(p.offsets[i] - 14, 14), QByteArray("%DEBUT_OBJ/%\r\n")) << "object " << i;
    }
    EXPECT_TRUE(bytes.mid(entry + 20 * p.size).startsWith("trailer\r\n<< /Size " + QByteArray::number(p.size)));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\n%%EOF\r\n"));

    // Content streams are objects 2k with their length in object 2k + 1.
    for (int i = 1; i < p.size; ++i) {
        const QByteArray o = p.Object(i);
        const qint64 s = o.indexOf(" >>\r\nstream\r\n");
        if (!o.contains("<< /Length ") || s < 0) continue;
        const qint64 dataStart = s + 13;
        const qint64 dataEnd = o.lastIndexOf("endstream\r\n");
        const QByteArray lengthBody = p.Body(i + 1);
        EXPECT_EQ(lengthBody, QByteArray::number(dataEnd - dataStart) + "\r\n") << "stream object " << i;
    }
    return p;
}

// The content stream data of page k (object 2k).
inline QByteArray PageStream(const ParsedPdf& p, int page)
{
    const QByteArray o = p.Object(2 * page);
    const qint64 s = o.indexOf("stream\r\n") + 8;
    return o.mid(s, o.lastIndexOf("endstream\r\n") - s);
}

// A JPEG written by Qt's own writer.
inline QByteArray MakeJpeg(QImage::Format format, int w, int h, bool progressive = false)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    if (format != QImage::Format_RGB32) img = img.convertToFormat(format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    return bytes;
}

struct ToolResult {
    bool found = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ToolResult RunTool(const QString& program, const QStringList& args)
{
    ToolResult r;
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) return r;
    r.found = true;
    QProcess proc;
    proc.start(exe, args);
    if (!proc.waitForFinished(60000)) return r;
    r.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.out = proc.readAllStandardOutput();
    r.err = proc.readAllStandardError();
    return r;
}

// A writer on the test fonts, in points on a 595 x 842 portrait A4 page (as the certificates set it),
// with a fixed clock and every message recorded.
class PdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p = std::make_unique<PDFPrinter>(FixtureFonts());
        p->SetPrompter(&prompter);
    }
    void Points()
    {
        p->PDFSetUnit(0);
        p->PDFFormatPage(0);
        p->PDFOrientation(1);
    }
    // Starts a document in points with Helvetica 10 and an empty page buffer.
    void Begin()
    {
        Points();
        p->PDFBeginDoc();
        p->PDFSetFont(0, 10, 0);
    }
    QList<QByteArray> Content() const { return Lines(p->PageContent()); }
    QStringList Texts() const
    {
        QStringList out;
        for (const auto& m : prompter.shown) out << m.text;
        return out;
    }
    ParsedPdf Finish()
    {
        EXPECT_TRUE(p->PDFEndDoc());
        return ParseAndCheck(p->DocumentBytes());
    }

    TestServices services;
    RecordingPrompter prompter;
    std::unique_ptr<PDFPrinter> p;
};

} // namespace kx::pdftest
