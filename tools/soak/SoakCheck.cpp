#include "SoakCheck.h"

#include "datafile/DataFileWriter.h"

namespace kx::soak {

namespace {
const QByteArray kIncompleteNote = "// Incomplete transfer: ";
}

SplitLines SplitSent(const QByteArray& sent)
{
    SplitLines out;
    qsizetype pos = 0;
    while (pos < sent.size()) {
        qsizetype end = pos;
        while (end < sent.size() && sent[end] != '\r' && sent[end] != '\n') ++end;
        if (end == sent.size()) {
            out.cut = sent.mid(pos);
            break;
        }
        out.whole.push_back(sent.mid(pos, end - pos));
        pos = end + 1;
        if (sent[end] == '\r' && pos < sent.size() && sent[pos] == '\n') ++pos;
    }
    return out;
}

CheckResult CheckTransfer(const QByteArray& written, const QByteArray& unread, const QByteArray& file,
                          const QByteArray& identity)
{
    CheckResult r;
    r.bytesWritten = written.size();
    r.bytesNeverRead = unread.size();
    r.unreadNotTail = !written.endsWith(unread);

    // What the program had of it: the port drops NUL bytes, and the first end mark ends the data.
    QByteArray had = r.unreadNotTail ? written : written.chopped(unread.size());
    had.removeIf([](char c) { return c == '\0'; });
    if (const qsizetype mark = had.indexOf('\x1A'); mark >= 0) had.truncate(mark);
    const SplitLines s = SplitSent(had);
    r.fileExpected = !s.whole.empty() || !s.cut.isEmpty();

    if (file.isEmpty()) {
        if (r.fileExpected) {
            r.fileMissing = true;
            for (const QByteArray& w : s.whole) r.bytesLost += w.size();
            r.bytesLost += s.cut.size();
            r.linesLost = int(s.whole.size()) + (s.cut.isEmpty() ? 0 : 1);
            if (!s.cut.isEmpty()) r.cut = CheckResult::Cut::Lost;
        }
        return r;
    }
    r.fileUnexpected = !r.fileExpected;

    const qsizetype mark = file.indexOf('\x1A');
    r.endMarkMissing = mark < 0 || file.mid(mark) != "\x1A\r\n";
    const SplitLines f = SplitSent(mark < 0 ? file : file.left(mark));
    std::vector<QByteArray> lines = f.whole;
    if (!f.cut.isEmpty()) lines.push_back(f.cut);

    size_t k = 0;
    if (k < lines.size() && lines[k].startsWith(kIncompleteNote)) {
        r.incompleteNote = true;
        ++k;
    }
    r.identityWrong = k >= lines.size() || lines[k] != identity;
    if (k < lines.size()) ++k;

    // The lines the file must hold after the identity line, in this order and nothing else.
    std::vector<QByteArray> expected = s.whole;
    if (!s.cut.isEmpty()) expected.push_back(CutRecordLine(s.cut));

    // Each expected line is looked for from the place after the last one found: lines passed
    // over are extra, lines not found are lost.
    size_t at = k;
    for (size_t e = 0; e < expected.size(); ++e) {
        const bool isCut = !s.cut.isEmpty() && e + 1 == expected.size();
        size_t i = at;
        while (i < lines.size() && lines[i] != expected[e]) ++i;
        if (i == lines.size()) {
            if (isCut) {
                r.cut = CheckResult::Cut::Lost;
                r.bytesLost += s.cut.size();
            } else {
                r.bytesLost += expected[e].size();
            }
            ++r.linesLost;
            continue;
        }
        if (isCut) r.cut = CheckResult::Cut::AsComment;
        r.extraLines += int(i - at);
        at = i + 1;
    }
    r.extraLines += int(lines.size() - std::min(at, lines.size()));
    return r;
}

} // namespace kx::soak
