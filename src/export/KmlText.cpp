/*
 * Writes KML text. It escapes Qt strings for XML as UTF-8 bytes and buffers output for a device.
 * AppendXmlEscaped joins surrogate pairs into code points, drops lone surrogates and the
 * characters Dropped names, escapes the five XML specials and encodes the rest as UTF-8 by hand.
 * KmlSink keeps its first write failure: later flushes discard their bytes and return false, and
 * the first error text stays.
 */
#include "export/KmlText.h"

#include "platform/SaveFile.h"

#include <QFileDevice>
#include <QIODevice>

namespace kx {

namespace {

bool Dropped(char32_t c)
{
    // Below 0x20 includes tab, CR and LF, so these are dropped too, as are the C1 range and U+FFFE
    // and U+FFFF.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

void AppendUtf8(QByteArray& out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

} // namespace

void AppendXmlEscaped(QByteArray& out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        char32_t c = u;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                // The pair becomes one code point, encoded below as four bytes.
                c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
                ++i;
            } else {
                continue; // lone high surrogate
            }
        } else if (QChar::isLowSurrogate(u)) {
            continue; // lone low surrogate
        }
        if (Dropped(c)) continue;
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        default: AppendUtf8(out, c);
        }
    }
}

QByteArray XmlEscaped(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    AppendXmlEscaped(out, text);
    return out;
}

KmlSink::KmlSink(QIODevice* device, qsizetype blockSize) : dev_(device), block_(blockSize)
{
    buf_.reserve(size_t(block_) + 4096);
}

bool KmlSink::Flush()
{
    if (failed_) {
        buf_.clear();
        return false;
    }
    if (buf_.empty()) return true;
    // A null device counts as a failure, with "no output" as its error.
    if (!dev_ || !WriteAll(*dev_, buf_)) {
        failed_ = true;
        const auto* file = qobject_cast<const QFileDevice*>(dev_);
        error_ = file ? WriteFailureText(*file) : dev_ ? dev_->errorString() : QStringLiteral("no output");
    }
    // The buffer is emptied whether or not the write worked.
    buf_.clear();
    return !failed_;
}

} // namespace kx
