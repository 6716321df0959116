#include "update/ChangePage.h"

#include <QStringView>

namespace kx {

namespace {

// Reads the HTML the way Qt's rich text reader does, only far enough to find where each tag ends
// and what its name is.
class TagReader {
public:
    explicit TagReader(const QString& text) : t_(text) {}

    qsizetype pos = 0;

    bool AtEnd() const { return pos >= t_.size(); }
    bool At(QChar c, qsizetype ahead = 0) const { return pos + ahead < t_.size() && t_[pos + ahead] == c; }

    void SkipSpace()
    {
        while (pos < t_.size() && t_[pos].isSpace() && t_[pos] != QChar::ParagraphSeparator) ++pos;
    }
    void SkipPast(QChar c)
    {
        while (pos < t_.size() && t_[pos++] != c) {
        }
    }
    void SkipPast(QStringView s)
    {
        const qsizetype end = t_.indexOf(s, pos);
        pos = end < 0 ? t_.size() : end + s.size();
    }

    // One word: quoted, or up to a space, "=", "<", ">" or "/>". Character references in it are
    // decoded, as a tag's name may be written with them.
    QString Word()
    {
        QString word;
        if (At('"')) {
            ++pos;
            while (pos < t_.size()) {
                const QChar c = t_[pos++];
                if (c == '"') break;
                if (c == '&') word += Reference();
                else word += c;
            }
        } else if (At('\'')) {
            ++pos;
            while (pos < t_.size()) {
                const QChar c = t_[pos++];
                if (c == '\'' && t_[pos - 2] != '\\') break;
                word += c;
            }
        } else {
            while (pos < t_.size()) {
                const QChar c = t_[pos];
                if (c == '>' || (c == '/' && At('>', 1)) || c == '<' || c == '=' || c.isSpace()) break;
                ++pos;
                if (c == '&') word += Reference();
                else word += c;
            }
        }
        return word;
    }

    // The attributes after a tag's name: key, or key = value, until ">" or "/".
    void SkipAttributes()
    {
        while (pos < t_.size()) {
            SkipSpace();
            if (At('>') || At('/')) return;
            if (Word().isEmpty()) return;
            SkipSpace();
            if (At('=')) {
                ++pos;
                SkipSpace();
                Word();
            }
        }
    }

private:
    // A character reference after "&": a numeric one is decoded. Any other is read again as
    // plain characters, which ends the word where the reader ends it; a named one never gives a
    // letter of a tag's name.
    QString Reference()
    {
        const qsizetype start = pos;
        qsizetype length = 0;
        bool cut = false;
        while (pos < t_.size()) {
            const QChar c = t_[pos++];
            if (c.isSpace() || pos - start > 9) {
                cut = true;
                break;
            }
            if (c == ';') break;
            ++length;
        }
        QStringView ref = QStringView(t_).mid(start, length);
        if (!cut && ref.size() > 1 && ref[0] == '#') {
            ref = ref.mid(1);
            int base = 10;
            if (ref[0].toLower() == 'x') {
                ref = ref.mid(1);
                base = 16;
            }
            bool ok = false;
            const char32_t code = ref.toUInt(&ok, base);
            if (ok) return QString::fromUcs4(&code, 1);
        }
        pos = start;
        return QStringLiteral("&");
    }

    const QString& t_;
};

} // namespace

QString WithoutPictures(const QString& page)
{
    QString out;
    out.reserve(page.size());
    TagReader r(page);
    qsizetype copied = 0; // page before here is in out, or dropped
    while (!r.AtEnd()) {
        if (!r.At('<')) {
            ++r.pos;
            continue;
        }
        const qsizetype tagStart = r.pos++;
        r.SkipSpace();
        if (r.At('!')) {
            ++r.pos;
            if (r.At('-') && r.At('-', 1)) {
                r.pos += 2;
                r.SkipPast(u"-->");
            } else {
                r.SkipPast('>');
            }
            continue;
        }
        if (r.At('/')) {
            ++r.pos;
            r.Word();
            r.SkipPast('>');
            continue;
        }
        const bool picture = r.Word().toLower() == QLatin1String("img");
        if (!r.AtEnd() && page[r.pos].isSpace()) r.SkipAttributes();
        r.SkipPast('>');
        if (picture) {
            out += QStringView(page).mid(copied, tagStart - copied);
            copied = r.pos;
        }
    }
    out += QStringView(page).mid(copied);
    return out;
}

} // namespace kx
