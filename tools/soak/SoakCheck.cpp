#include "SoakCheck.h"

#include "datafile/DataFileReader.h"

#include <QBuffer>

namespace kx::soak {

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

CheckResult CheckTransfer(const QByteArray& sent, const QByteArray& file, const QByteArray& identity)
{
    CheckResult r;
    const SplitLines s = SplitSent(sent);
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
    r.endMarkMissing = !file.endsWith("\x1A\r\n");

    QByteArray copy = file;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    LineReader reader(&buf);
    std::vector<QByteArray> lines;
    QByteArray line;
    while (reader.ReadLine(line)) lines.push_back(line);
    size_t k = 0;
    while (k < lines.size() && lines[k].startsWith("//")) ++k; // the note of an incomplete file
    r.identityWrong = k >= lines.size() || lines[k] != identity;
    if (k < lines.size()) ++k;
    const std::vector<QByteArray> rest(lines.begin() + qsizetype(k), lines.end());
    std::vector<bool> used(rest.size(), false);

    // In order: each sent line is looked for after the last one found.
    auto isComment = [](const QByteArray& l) { return l.startsWith("//"); };
    size_t at = 0;
    auto find = [&](auto match) -> qsizetype {
        for (size_t i = at; i < rest.size(); ++i)
            if (match(rest[i])) return qsizetype(i);
        return -1;
    };
    for (const QByteArray& w : s.whole) {
        const qsizetype i = find([&](const QByteArray& l) { return l == w || (isComment(l) && l.contains(w)); });
        if (i < 0) {
            r.bytesLost += w.size();
            ++r.linesLost;
            continue;
        }
        used[size_t(i)] = true;
        at = size_t(i) + 1;
    }
    if (!s.cut.isEmpty()) {
        const QByteArray& c = s.cut;
        qsizetype i = find([&](const QByteArray& l) { return isComment(l) && l.contains(c); });
        if (i >= 0) {
            r.cut = CheckResult::Cut::AsComment;
        } else if ((i = find([&](const QByteArray& l) { return l == c; })) >= 0) {
            r.cut = CheckResult::Cut::AsRecordLine;
        } else if ((i = find([&](const QByteArray& l) { return l.startsWith(c); })) >= 0) {
            r.cut = CheckResult::Cut::RunTogether;
        } else {
            r.cut = CheckResult::Cut::Lost;
            r.bytesLost += c.size();
            ++r.linesLost;
        }
        if (i >= 0) used[size_t(i)] = true;
    }
    for (size_t i = 0; i < rest.size(); ++i)
        if (!used[i] && !isComment(rest[i])) ++r.extraLines;
    return r;
}

} // namespace kx::soak
