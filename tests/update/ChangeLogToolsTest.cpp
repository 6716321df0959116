// Change pages written by the tools companies write their change logs with show the same words, in
// the same order, as a browser shows them. The pages and what headless Chromium shows of each
// (document.body.innerText) are made by fixtures/changelogs/make.sh; each page is read as the
// program reads the change page: decoded in its own character set, then built.
#include "update/ChangePage.h"
#include "update/PageCharset.h"

#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const QString kFixtures = QStringLiteral(KX_TEST_SOURCE_DIR "/update/fixtures/changelogs/");

QByteArray ReadFixture(const QString& name)
{
    QFile f(kFixtures + name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The document's text as a user reads it: blocks on lines of their own. An item's number the
// builder writes as text is left out, as a browser's innerText leaves out list markers; bullets
// are never text.
QString ShownText(const QTextDocument& doc)
{
    QString text;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().hasProperty(kx::kItemNumberProperty)) text += it.fragment().text();
        text += u'\n';
    }
    return text;
}

// The words of a text: what stands between white space, where white space is the HTML standard's
// (tab, line feed, form feed, carriage return, space) and the document's line and paragraph
// separators. Line breaks, blank lines and runs of spaces therefore do not count, but every
// character of a word does: a no-break space or a typographic quote is part of its word, so a
// lost or changed character, a lost word or two words run together all show. A "|" standing
// alone is left out on both sides: the document parts a table's cells with " | " where the
// browser parts them with tabs.
std::vector<std::string> Words(const QString& text)
{
    std::vector<std::string> words;
    QString word;
    const auto end = [&] {
        if (!word.isEmpty() && word != u"|") words.push_back(word.toStdString());
        word.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == u' ' || u == 0x2028 || u == 0x2029) end();
        else word += c;
    }
    end();
    return words;
}

// A word as a failure message shows it: control characters, a no-break space and others that a
// terminal shows as nothing or as a plain space are written as \u{XXXX}.
std::string Printable(const std::string& word)
{
    std::string out;
    for (const char32_t c : QString::fromStdString(word).toUcs4()) {
        const bool plain = c >= 0x21 && c != 0x7F && !(c >= 0x80 && c <= 0xA0) && c != 0xAD && c != 0xFFFD &&
                           !(c >= 0x200B && c <= 0x200F) && c != 0xFEFF;
        if (plain) out += QString::fromUcs4(&c, 1).toStdString();
        else out += "\\u{" + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0').toStdString() + "}";
    }
    return out;
}

// The differences of two word sequences as an edit script, "-word" for one only the browser
// shows and "+word" for one only the program shows, with two words of context around each run.
std::string Differences(const std::vector<std::string>& browser, const std::vector<std::string>& shown)
{
    const size_t n = browser.size(), m = shown.size();
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = browser[i] == shown[j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
    struct Step {
        char kind;
        const std::string* word;
    };
    std::vector<Step> steps;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && browser[i] == shown[j]) {
            steps.push_back({' ', &browser[i++]});
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            steps.push_back({'-', &browser[i++]});
        } else {
            steps.push_back({'+', &shown[j++]});
        }
    }
    // Each run of changes, with changes fewer than three words apart taken together, on a line.
    std::string out;
    size_t shownTo = 0;
    for (size_t k = 0; k < steps.size();) {
        if (steps[k].kind == ' ') {
            ++k;
            continue;
        }
        size_t end = k;
        while (end < steps.size()) {
            size_t same = end;
            while (same < steps.size() && steps[same].kind == ' ') ++same;
            if (same == end) ++end;
            else if (same < steps.size() && same - end < 3) end = same;
            else break;
        }
        const size_t from = std::max(shownTo, k >= 2 ? k - 2 : 0);
        shownTo = std::min(steps.size(), end + 2);
        out += "\n ";
        for (size_t s = from; s < shownTo; ++s)
            out += std::string(" ") + (steps[s].kind == ' ' ? "" : std::string(1, steps[s].kind)) + "\u00ab" +
                   Printable(*steps[s].word) + "\u00bb";
        k = end;
    }
    return out;
}

struct Fixture {
    const char* name; // NAME.html is the page, NAME.txt what the browser shows of it
    const char* tool;
};

TEST(ChangeLogTools, PagesShowTheWordsABrowserShows)
{
    const Fixture fixtures[] = {
        {"pandoc", "pandoc 2.17, a standalone page from Markdown"},
        {"markdown", "Python-Markdown 3.4, tables and fenced code"},
        {"github", "cmark-gfm 0.29, GitHub-style release notes"},
        {"asciidoctor", "Asciidoctor 2.0"},
        {"docutils", "docutils 0.19, rst2html"},
        {"sphinx", "Sphinx 5.3, a single page in the Alabaster theme"},
        {"doxygen", "Doxygen 1.9.4, a page from Markdown"},
        {"groff", "groff 1.22.4 -Thtml, a manual page"},
        {"libreoffice", "LibreOffice Writer 7.4, exported as HTML"},
        {"word", "Word's \"Save as Web Page\", windows-1252 with CRLF line ends"},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(std::string(f.name) + ": " + f.tool);
        const QByteArray page = ReadFixture(QString::fromLatin1(f.name) + ".html");
        const QByteArray browserText = ReadFixture(QString::fromLatin1(f.name) + ".txt");
        ASSERT_FALSE(page.isEmpty());
        ASSERT_FALSE(browserText.isEmpty());

        // A page read from a file has no HTTP header: its bytes name its character set.
        QTextDocument doc;
        EXPECT_FALSE(kx::BuildChangePage(doc, kx::DecodePage(page, QByteArray())));
        const std::vector<std::string> browser = Words(QString::fromUtf8(browserText));
        const std::vector<std::string> shown = Words(ShownText(doc));
        EXPECT_GT(browser.size(), 50u);
        EXPECT_TRUE(shown == browser) << browser.size() << " words in the browser, " << shown.size()
                                      << " in the program; words only the browser shows (-) and only the program shows (+):"
                                      << Differences(browser, shown);
    }
}

// The comparison itself catches what a faulty reader does to a page's words.
TEST(ChangeLogTools, WordsCatchALostOrChangedCharacter)
{
    const auto words = [](const char* text) { return Words(QString::fromUtf8(text)); };
    EXPECT_EQ(words(" a\tb\r\nc\u2028d\u2029e | f |  | g "),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_NE(words("Don\u2019t"), words("Dont"));
    EXPECT_NE(words("Don\u2019t"), words("Don\u0092t"));
    EXPECT_NE(words("second third"), words("secondthird"));
    EXPECT_NE(words("10\u00a0mA"), words("10 mA"));
    EXPECT_NE(words("a|b"), words("a b"));
    EXPECT_EQ(Printable("Don\u0092t\u00a0x\u00e9"), "Don\\u{0092}t\\u{00A0}x\u00e9");
    EXPECT_EQ(Differences({"a", "b", "c", "d"}, {"a", "x", "c", "d"}), "\n  \u00aba\u00bb -\u00abb\u00bb +\u00abx\u00bb \u00abc\u00bb \u00abd\u00bb");
}

} // namespace
