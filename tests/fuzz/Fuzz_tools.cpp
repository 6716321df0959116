// The engineering tools window's reading of what the device sends: every block is shown in the
// monitor and captured. A block that begins with "#X" or "#AE" starts a reply; later blocks add to
// it until it is whole or longer than 256 bytes. An identity reply ("#X") is read as the scan
// reads it: the kind from the 8 characters after the first 35 (holding "EVN" or "TKW" once "_"
// and control characters are out), which moves the fields one on; then the user (32 characters
// from the 3rd), the model and the serial number (8 each), whole once the serial number's place
// is reached. A clock reply ("#AE") is read once it holds both "#T" and "#D": the 8 characters
// after the first of each; whole when both have their 8. Each field without "_" (not the clock's)
// and control characters, blanks at either end trimmed. Checked against a plain reading of that
// rule, block after block.
//
// Byte 0 picks the options: bit 0 captures into a file. The rest is the blocks, one after another,
// a NUL byte between two (the port drops NULs, so a block never holds one).
#include "FuzzCheck.h"
#include "link/ToolsSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <memory>

using namespace kx;

namespace {

std::unique_ptr<QTemporaryDir> dir;

// Characters from `at` (counted from 0), len of them, without control characters (and without "_"
// when fill is true), not trimmed.
QString Raw(const QByteArray& text, qsizetype at, qsizetype len, bool fill = true)
{
    QString s;
    for (qsizetype i = at; i < at + len && i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if ((fill && c == '_') || c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        s += QChar(c);
    }
    return s;
}

// The same as a box shows it: blanks at either end trimmed.
QString Shown(QString s)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c.unicode() == 0xA0; };
    while (!s.isEmpty() && blank(s.front())) s.remove(0, 1);
    while (!s.isEmpty() && blank(s.back())) s.chop(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool capture = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QList<QByteArray> blocks = rest.split('\0');
    blocks.removeAll(QByteArray()); // a read brings at least one byte

    ToolsSession session;
    if (capture) {
        QString error;
        KX_FUZZ_CHECK(session.StartCapture({"ARQ4", "00012345", "Fuzz"}, dir->path(), &error));
    }
    std::deque<QString> shown;
    QString user, model, serialNo, date, time;
    QByteArray captured;
    QByteArray reply; // the identity or clock reply still arriving
    ToolsSession::BlockKind replyKind = ToolsSession::BlockKind::Other;
    for (const QByteArray& b : blocks) {
        const ToolsSession::BlockKind kind = session.OnBlock(b);
        // The monitor keeps line ends and shows every other control byte as a blank.
        QByteArray plain = b;
        for (char& c : plain) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\r' && c != '\n') || (u >= 0x7F && u <= 0x9F)) c = ' ';
        }
        shown.push_front(QString::fromLatin1(plain));
        if (shown.size() > 6) shown.pop_back();
        captured += b + "\r\n";
        if (b.startsWith("#X")) {
            reply = b;
            replyKind = ToolsSession::BlockKind::Identity;
        } else if (b.startsWith("#AE")) {
            reply = b;
            replyKind = ToolsSession::BlockKind::DateTime;
        } else if (replyKind != ToolsSession::BlockKind::Other) {
            reply += b;
        }
        ToolsSession::BlockKind want = replyKind;
        bool whole = false;
        if (replyKind == ToolsSession::BlockKind::Identity) {
            const QString kindField = Raw(reply, 35, 8);
            const int shift = kindField.contains("EVN") || kindField.contains("TKW") ? 1 : 0;
            user = Shown(Raw(reply, 2 + shift, 32));
            model = Shown(Raw(reply, 34 + shift, 8));
            serialNo = Shown(Raw(reply, 42 + shift, 8));
            whole = reply.size() >= 43 && reply.size() >= 50 + shift;
        } else if (replyKind == ToolsSession::BlockKind::DateTime) {
            const qsizetype t = reply.indexOf("#T"), d = reply.indexOf("#D");
            if (t >= 0 && d >= 0) {
                time = Shown(Raw(reply, t + 2, 8, false));
                date = Shown(Raw(reply, d + 2, 8, false));
                whole = reply.size() >= t + 10 && reply.size() >= d + 10;
            } else {
                want = ToolsSession::BlockKind::Other;
            }
        }
        if (whole || reply.size() > 256) replyKind = ToolsSession::BlockKind::Other;
        KX_FUZZ_CHECK(kind == want);
        KX_FUZZ_CHECK(session.user == user && session.model == model && session.serialNo == serialNo);
        KX_FUZZ_CHECK(session.date == date && session.time == time);
        for (size_t i = 0; i < session.monitor.size(); ++i)
            KX_FUZZ_CHECK(session.monitor[i] == (i < shown.size() ? shown[i] : QString()));
    }
    if (capture) {
        const QString path = session.CapturePath();
        KX_FUZZ_CHECK(QFileInfo(path).absolutePath() == dir->path());
        session.EndCapture();
        QFile f(path);
        KX_FUZZ_CHECK(f.open(QIODevice::ReadOnly) && f.readAll() == captured);
        f.close();
        KX_FUZZ_CHECK(QFile::remove(path));
    }
    return 0;
}
