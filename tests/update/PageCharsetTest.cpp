// The change page's character set: byte order mark, then the HTTP header, then a meta in the
// page's start, else UTF-8, with the labels browsers know; and bytes that do not decode.
#include "update/PageCharset.h"

#include <gtest/gtest.h>

#include <QStringView>

namespace {

using kx::DecodePage;
using kx::PageEncoding;

QByteArray Bytes(const char* s, qsizetype n = -1) { return n < 0 ? QByteArray(s) : QByteArray(s, n); }

// "<p>é ö ß – “x”</p>" in windows-1252.
const QByteArray kLetters1252 = "<p>\xE9 \xF6 \xDF \x96 \x93x\x94</p>";
const QString kLetters = QString::fromUtf8("<p>é ö ß – “x”</p>");

TEST(PageCharsetTest, EncodingAndTextAsABrowserReadsThem)
{
    struct Case {
        const char* what;
        QByteArray body;
        QByteArray header;
        QByteArray encoding;
        QString text;
    };
    const QByteArray filler(1100, ' ');
    const QByteArray metaLatin1 = "<meta charset=\"iso-8859-1\">";
    const Case cases[] = {
        {"header", kLetters1252, "text/html; charset=windows-1252", "windows-1252", kLetters},
        {"header quoted, upper case", kLetters1252, "text/html;Charset=\"ISO-8859-1\"", "windows-1252", kLetters},
        {"header latin1", kLetters1252, "text/html; charset=latin1", "windows-1252", kLetters},
        {"header us-ascii", kLetters1252, "text/html; charset=us-ascii", "windows-1252", kLetters},
        {"header ascii", kLetters1252, "text/html; charset=ascii", "windows-1252", kLetters},
        {"header wins over meta", metaLatin1 + "\xC3\xA9", "text/html; charset=utf-8", "UTF-8",
         QString::fromUtf8(metaLatin1 + "é")},
        {"meta charset", metaLatin1 + kLetters1252, "", "windows-1252", QString::fromUtf8(metaLatin1) + kLetters},
        {"meta charset, upper case, unquoted", "<HTML><HEAD><META CHARSET=Windows-1252>\xE9", "", "windows-1252",
         "<HTML><HEAD><META CHARSET=Windows-1252>" + QString::fromUtf8("é")},
        {"meta http-equiv",
         "<html><head><title>x</title><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
         "\xE9",
         "text/html", "windows-1252",
         "<html><head><title>x</title><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=iso-8859-1\">" +
             QString::fromUtf8("é")},
        {"meta content, charset quoted", "<meta content='text/html;charset=\"koi8-r\"' http-equiv=content-type>", "",
         "KOI8-R", "<meta content='text/html;charset=\"koi8-r\"' http-equiv=content-type>"},
        {"meta content without http-equiv", "<meta content=\"text/html; charset=latin1\">\xE9", "", "UTF-8",
         "<meta content=\"text/html; charset=latin1\">" + QString(QChar::ReplacementCharacter)},
        {"meta in a comment", "<!-- <meta charset=latin1> -->\xE9", "", "UTF-8",
         "<!-- <meta charset=latin1> -->" + QString(QChar::ReplacementCharacter)},
        {"comment ended at once", "<!--><meta charset=latin1>\xE9", "", "windows-1252",
         QString::fromUtf8("<!--><meta charset=latin1>é")},
        {"meta in another tag's attribute", "<a title=\"<meta charset=latin1>\">\xE9", "", "UTF-8",
         "<a title=\"<meta charset=latin1>\">" + QString(QChar::ReplacementCharacter)},
        {"meta past the first 1024 bytes", filler + metaLatin1, "", "UTF-8", QString::fromUtf8(filler + metaLatin1)},
        {"meta utf-16 means UTF-8", "<meta charset=utf-16>\xC3\xA9", "", "UTF-8",
         QString::fromUtf8("<meta charset=utf-16>é")},
        {"meta x-user-defined means windows-1252", "<meta charset=x-user-defined>\x80", "", "windows-1252",
         QString::fromUtf8("<meta charset=x-user-defined>€")},
        {"unknown label in the header, meta then", metaLatin1 + "\xE9", "text/html; charset=x-klingon",
         "windows-1252", QString::fromUtf8(metaLatin1 + "\xC3\xA9")},
        {"unknown label in the meta", "<meta charset=x-klingon>\xC3\xA9", "", "UTF-8",
         QString::fromUtf8("<meta charset=x-klingon>é")},
        {"nothing said", "<p>\xC3\xA9</p>", "", "UTF-8", QString::fromUtf8("<p>é</p>")},
        {"nothing at all", "", "", "UTF-8", ""},
        {"UTF-8 byte order mark wins", "\xEF\xBB\xBF<p>\xC3\xA9", "text/html; charset=latin1", "UTF-8",
         QString::fromUtf8("<p>é")},
        {"UTF-16LE byte order mark", Bytes("\xFF\xFE<\0p\0>\0\xE9\0\x3D\xD8\x00\xDE", 14), "text/html; charset=latin1",
         "UTF-16LE", QString::fromUtf8("<p>é\xF0\x9F\x98\x80")},
        {"UTF-16BE byte order mark", Bytes("\xFE\xFF\0<\0p\0>\0\xE9", 10), "", "UTF-16BE", QString::fromUtf8("<p>é")},
        {"UTF-16 in the header", Bytes("<\0p\0>\0", 6), "text/html; charset=utf-16", "UTF-16LE", "<p>"},
        {"UTF-16 lone surrogate and odd byte", Bytes("\xFF\xFE\x00\xD8x\0y", 7), "", "UTF-16LE",
         QString(QChar::ReplacementCharacter) + "x" + QChar::ReplacementCharacter},
        {"garbage as UTF-8", "a\xC3(\xFF\xED\xA0\x80z", "", "UTF-8", ""},
        {"windows-1252's unassigned bytes", "\x81\x8D\x8F\x90\x9D\x80", "text/html; charset=cp1252", "windows-1252",
         QString::fromUtf8("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D€")},
        {"KOI8-R", "\xF0\xD2\xC9", "text/html; charset=koi8-r", "KOI8-R", QString::fromUtf8("При")},
        {"Shift_JIS, a lead byte cut off", "\x93\xFA\x96\x7B\x82", "text/html; charset=sjis", "Shift_JIS",
         QString::fromUtf8("日本") + QChar::ReplacementCharacter},
        {"Shift_JIS, a bad lead byte", "\xA0" "a", "text/html; charset=shift_jis", "Shift_JIS",
         QString(QChar::ReplacementCharacter) + "a"},
        {"refused encoding", "<p>x</p>", "text/html; charset=iso-2022-kr", "replacement",
         QString(QChar::ReplacementCharacter)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageEncoding(c.body, c.header), c.encoding);
        const QString text = DecodePage(c.body, c.header);
        if (c.text.isEmpty() && !c.body.isEmpty()) {
            // Each bad sequence one or more U+FFFD, the good letters kept.
            EXPECT_TRUE(text.startsWith('a') && text.endsWith('z') && text.contains(QChar::ReplacementCharacter) &&
                        text.contains('('))
                << text.toStdString();
        } else {
            EXPECT_EQ(text, c.text) << text.toStdString();
        }
    }
}

// Any bytes, cut anywhere, in any of these encodings: no crash, no read past the end (the
// sanitizer build), and well-formed text.
TEST(PageCharsetTest, AnyBytesCutAnywhereDecode)
{
    QByteArray bytes = "<meta http-equiv='content-type' content='charset=\"latin1\"'><!-- --><?x><a b=c>";
    for (int i = 0; i < 256; ++i) bytes += char(i);
    for (int i = 255; i >= 0; --i) bytes += char(i);
    bytes += Bytes("\x1B$B\x30\x21\x1B(B\x00\xD8\x00", 12);
    const char* const labels[] = {"",       "utf-8",     "utf-16le", "utf-16be",   "windows-1252", "x-user-defined",
                                  "koi8-r", "shift_jis", "euc-jp",   "iso-2022-jp", "gb18030",     "big5",
                                  "euc-kr", "windows-874", "x-mac-cyrillic", "iso-8859-8-i", "replacement"};
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        const QByteArray header = *label ? "text/html; charset=" + QByteArray(label) : QByteArray();
        for (qsizetype n = 0; n <= bytes.size(); ++n) {
            const QString text = DecodePage(bytes.left(n), header);
            ASSERT_TRUE(QStringView(text).isValidUtf16()) << n;
            if (n > 0) {
                ASSERT_FALSE(text.isEmpty()) << n;
            }
        }
    }
}

} // namespace
