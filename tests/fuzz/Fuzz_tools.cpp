// The engineering tools window's reading of what the device sends: every block is shown in the
// monitor and captured; a block that begins with "#X" fills the user, model and serial number
// from characters 3-34, 51-58 and 59-66, one that begins with "#AE" the date and time from
// characters 5-12 and 16-23, each without "_" and control characters and trimmed. Checked against
// a plain reading of that rule, block after block.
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

// Characters from1 to to1 (counted from 1) as the boxes show them.
QString Field(const QByteArray& block, int from1, int to1)
{
    QString s;
    for (int i = from1 - 1; i < to1 && i < block.size(); ++i) {
        const uchar c = uchar(block[i]);
        if (c == '_' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        s += QChar(c);
    }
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
            KX_FUZZ_CHECK(kind == ToolsSession::BlockKind::Identity);
            user = Field(b, 3, 34);
            model = Field(b, 51, 58);
            serialNo = Field(b, 59, 66);
        } else if (b.startsWith("#AE")) {
            KX_FUZZ_CHECK(kind == ToolsSession::BlockKind::DateTime);
            date = Field(b, 5, 12);
            time = Field(b, 16, 23);
        } else {
            KX_FUZZ_CHECK(kind == ToolsSession::BlockKind::Other);
        }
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
