// The change page as the program builds it: what it keeps of each page, what it drops, and where
// it stops.
#include "update/ChangePage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <gtest/gtest.h>

#include <string>

using kx::BuildChangePage;

namespace {

// The document in short: a line per block, its kind first ("h2 ", "*1 " an item of a bullet list
// at level 1, "#1 " of a numbered one, ">1 " a paragraph inside a list), then its text with each
// formatted run in braces: {b:..} bold, {i:..} italic, {u:..} underlined, {m:..} monospace,
// {a=ADDRESS:..} a link. A line break reads "<br>".
std::string Dump(const QTextDocument& doc)
{
    std::string out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin()) out += "\n";
        const QTextBlockFormat bf = b.blockFormat();
        const auto mark = [&out](const char* kind, int n) { out.append(kind).append(std::to_string(n)).append(" "); };
        if (bf.headingLevel() > 0) mark("h", bf.headingLevel());
        if (QTextList* list = b.textList()) {
            const bool numbered = list->format().style() == QTextListFormat::ListDecimal;
            mark(numbered ? "#" : "*", list->format().indent());
        } else if (bf.indent() > 0) {
            mark(">", bf.indent());
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            std::string marks;
            if (f.fontWeight() >= QFont::Bold) marks += "b";
            if (f.fontItalic()) marks += "i";
            if (f.fontUnderline() && !f.isAnchor()) marks += "u";
            if (f.fontFixedPitch()) marks += "m";
            if (f.isAnchor()) marks += "a=" + f.anchorHref().toStdString();
            const std::string text = it.fragment().text().replace(QChar::LineSeparator, "<br>").toStdString();
            out += marks.empty() ? text : "{" + marks + ":" + text + "}";
        }
    }
    return out;
}

struct Shown {
    std::string dump;
    bool cut = false;
};

Shown Show(const QString& page)
{
    QTextDocument doc;
    Shown s;
    s.cut = BuildChangePage(doc, page);
    s.dump = Dump(doc);
    return s;
}

QString Repeat(const QString& s, int n) { return s.repeated(n); }

TEST(ChangePage, KeepsWhatAChangeLogNeedsAndOnlyTheTextOfTheRest)
{
    struct Case {
        const char* name;
        QString page;
        std::string expected;
    };
    const Case cases[] = {
        {"headings and inline formats",
         "<h1>Kestrix 3.5</h1><h3>Fixes</h3><p>Some <b>bold</b>, <strong>strong</strong>, <i>it</i>, <em>em</em>, "
         "<u>under</u>, <code>code</code> <kbd>F5</kbd> <b><i>both</i></b>.</p>",
         "h1 {b:Kestrix 3.5}\nh3 {b:Fixes}\nSome {b:bold}, {b:strong}, {i:it}, {i:em}, {u:under}, {m:code} {m:F5} "
         "{bi:both}."},
        {"white space collapses, line breaks stay", "<p>  a \n\t b <b> c </b> d<br> e  </p>\n\n<p>f</p>",
         "a b {b:c }d<br>e\nf"},
        {"preformatted text keeps its spaces", "<pre>\n a  b\n\tc</pre>x", "{m: a  b<br>\tc}\nx"},
        {"lists", "<ul><li>a<li>b<ol><li>c</li><li>d</li></ol><li>e</ul>", "*1 a\n*1 b\n#2 c\n#2 d\n*1 e"},
        {"text after a nested list stays in the item", "<ul><li>a<ul><li>b</ul>more</ul>", "*1 a\n*2 b\n>1 more"},
        {"lists nested past the cap join the deepest", Repeat("<ul><li>L", 8),
         "*1 L\n*2 L\n*3 L\n*4 L\n*5 L\n*6 L\n*6 L\n*6 L"},
        {"links to web pages only",
         "<p><a href=\"https://www.kestrix.example/n?a=1&amp;b=2\" title=\"<img src=x>\">secure</a> "
         "<a href=\"http://127.0.0.1:8080/x\">local</a> <a href=\"http://www.kestrix.example/\">plain http</a> "
         "<a href=\"file:///etc/passwd\">file</a> <a href=\"javascript:alert(1)\">script</a> "
         "<a href=\"/relative\">relative</a> <a name=\"top\">anchor</a> <a href=\"HTTPS://up.example/%7e\">up</a></p>",
         "{a=https://www.kestrix.example/n?a=1&b=2:secure} {a=http://127.0.0.1:8080/x:local} plain http file script "
         "relative anchor {a=https://up.example/~:up}"},
        {"tables are rows of text",
         "<table border=1 background=\"t.png\"><caption>Versions</caption><tr><th>A</th><th>B</th></tr>"
         "<tr><td colspan=20480>1</td><td><b>2</b></td><td></td><td>4</td></tr></table>after",
         "Versions\nA | B\n1 | {b:2} | | 4\nafter"},
        {"attributes and pictures are dropped",
         "<p title=\"<img src=p.png>TIP\" style=\"color:red\" class=\"c\" id=\"x\">T<img src=\"p.png\" alt=\"ALT\">"
         "<span title=\"&lt;img src=&quot;p.png&quot;&gt;\">S</span></p><hr><div style=\"background:url(q.png)\">D</div>",
         "TS\nD"},
        {"scripts and styles are not text",
         "<head><title>Page</title><style>p { color: red } <b>x</b></style></head><body>"
         "<script>var a = \"<b>x</b>\";</script><p>s</p><noscript>n</noscript></body>",
         "s\nn"},
        {"entities", "<p>&amp;&#103;&lt;img src=&quot;x&quot;&gt;&nbsp;&#x41;&copy;</p>",
         "&g<img src=\"x\">\u00a0A\u00a9"},
        {"elements of no kind give their text", "<p><font color=red>f</font><span>s</span><blink>b</blink><x-y>x</x-y></p>",
         "fsbx"},
        {"a picture's markup in a quoted attribute after a marker",
         "<p title='<!--StartFragment-->" + Repeat("<img src=x>", 3000) + "'>FRAG</p>", "FRAG"},
        // The reader takes "<im&#103" up to ">" for a tag, and reads on after the NUL.
        {"a NUL byte", QString::fromUtf8("PAGE3 <im&#103") + QChar(0) + QString::fromUtf8(">x<\"img\" src=/tmp/p.png>y"),
         "PAGE3 x<\"img\" src=/tmp/p.png>y"},
        {"characters XML cannot hold",
         QString("a") + QChar(0x01) + "b" + QChar(0xFFFE) + "c" + QChar(0xD800) + "d<p>\fe\u00e9</p>",
         "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd" "d\ne\xc3\xa9"},
        {"a prefixed name is its local part", "<p><x:script>a<b>c</b><i>d</i></x:script><x:b>b</x:b>e</p>", "{b:b}e"},
        {"a zero width no-break space is left out", QString("<p>a") + QChar(0xFEFF) + "b " + QChar(0xFEFF) + "c</p>",
         "ab c"},
        {"an empty page", "", ""},
        {"the title is not shown", "<html><head><title>Kestrix <b>3.5</b></title></head><body><p>a</p></body>", "a"},
        {"a line break just before the end of preformatted text",
         "<pre>a\nb\n</pre><pre>c<br></pre><pre><b>d\n</b></pre><pre>e\n\n</pre><pre>\n\nf</pre>",
         "{m:a<br>b}\n{m:c}\n{bm:d}\n{m:e<br>}\n{m:<br>f}"},
        {"paragraph and frame marks are line breaks",
         QString("<p>a") + QChar(0x2029) + "b" + QChar(0xFDD0) + "c" + QChar(0xFDD1) + "d&#x2029;e&#xfdd0;f</p><ol><li>g" +
             QChar(0x2029) + "h</ol><pre>i" + QChar(0x2029) + "j</pre>",
         "a<br>b<br>c<br>d<br>e<br>f\n#1 g<br>h\n{m:i<br>j}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = Show(c.page);
        EXPECT_EQ(s.dump, c.expected);
        EXPECT_FALSE(s.cut);
    }
}

// A table's row is one line, each cell in its place: an empty one keeps its separator, and what
// stands on lines of its own elsewhere (paragraphs, lists, headings) stays on the row.
TEST(ChangePage, TableRowsKeepEachCellInItsPlace)
{
    struct Case {
        const char* name;
        QString page;
        std::string expected;
    };
    const Case cases[] = {
        {"an empty cell", "<table><tr><td>RQ4</td><td></td><td>2.1</td></tr></table>", "RQ4 | | 2.1"},
        {"empty cells first", "<table><tr><th></th><th>A</th><th>B</th></tr><tr><td></td><td></td><td>c</td></tr></table>",
         "| A | B\n| | c"},
        {"an empty cell with only markup", "<table><tr><td>a</td><td><b></b></td><td><i> </i></td><td>d</td></tr></table>",
         "a | | | d"},
        {"blocks in cells",
         "<table><tr><td><p>a</p></td><td><div>b</div><ul><li>c<li>d</ul></td><td><h3>e</h3></td></tr>"
         "<tr><td><p>f</p><p>g</p></td><td><blockquote>h</blockquote></td></tr></table><p>after</p>",
         "a | b c d | {b:e}\nf g | h\nafter"},
        {"a table in a cell", "<table><tr><td>a<table><tr><td>b</td><td>c</td></tr></table></td><td>d</td></tr></table>",
         "a b | c | d"},
        {"a list after a table in an item", "<ul><li><table><tr><td><ul><li>a</ul></td></tr></table><li>b</ul>",
         "*1 a\n*1 b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Show(c.page).dump, c.expected);
    }
}

// Qt draws a list's marker in its block's own character format: that is plain, whatever came
// before the list.
TEST(ChangePage, ListMarkersArePlain)
{
    const QString pages[] = {
        "<h2>Fixes</h2><ol><li>one<li>two</ol>",
        "<p><a href=\"https://k.example/\">notes</a></p><ul><li>one</ul>",
        "<p><b>bold</b></p><ol><li>one</ol>",
        "<ul><li><i><u>it</u></i><li><code>two</code><li>three</ul>",
        "<pre>x</pre><ul><li>one</ul>",
    };
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        QTextDocument doc;
        BuildChangePage(doc, page);
        int items = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            if (!b.textList()) continue;
            ++items;
            EXPECT_TRUE(b.charFormat().properties().isEmpty());
        }
        EXPECT_GE(items, 1);
    }
}

// No attribute but a link's address reaches the document: no tool tip, picture, table or style.
TEST(ChangePage, NoFormatButTheBuildersOwn)
{
    const QString page =
        "<html><head><style>p{background-image:url(p.png)}</style><link rel=stylesheet href=s.css></head>"
        "<body background=b.png><p title=\"<img src=p.png>TIP\" style=\"font-size:90px\" class=c>a</p>"
        "<table><tr><td title=t><img src=p.png width=300 height=100></td></tr></table>"
        "<a href=\"https://k.example/\" title=\"TIP\" style=\"color:red\">l</a><ul style=\"list-style:none\"><li>i</ul>"
        "<object data=o.png></object><iframe src=f.html></iframe><input type=image src=p.png></body></html>";
    QTextDocument doc;
    BuildChangePage(doc, page);
    EXPECT_TRUE(doc.rootFrame()->childFrames().isEmpty());
    for (const QTextFormat& f : doc.allFormats()) {
        EXPECT_FALSE(f.isImageFormat());
        EXPECT_FALSE(f.isTableFormat());
        EXPECT_FALSE(f.isTableCellFormat());
        EXPECT_FALSE(f.hasProperty(QTextFormat::TextToolTip));
        EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundImageUrl));
        EXPECT_FALSE(f.hasProperty(QTextFormat::FontPointSize));
        EXPECT_FALSE(f.hasProperty(QTextFormat::FontPixelSize));
    }
    EXPECT_EQ(doc.toPlainText().toStdString(), "a\nl\ni");
}

// Whatever the page, the text shown and its blocks are capped, and a last line says so.
TEST(ChangePage, LongPagesAreCutWithALineSayingSo)
{
    struct Case {
        const char* name;
        QString page;
        int firstBlockChars; // -1: not checked
    };
    const Case cases[] = {
        {"a word of 1 MiB", QString(1024 * 1024 - 16, 'w'), kx::kPageTextCap},
        {"many words", Repeat("word ", 30000), kx::kPageTextCap},
        {"many paragraphs", Repeat("<p>a</p>", kx::kPageBlockCap + 10), 1},
        {"many line breaks", Repeat("<br>", kx::kPageTextCap + 10), kx::kPageTextCap},
        {"many entities", Repeat("&amp;&#103;", 100000), kx::kPageTextCap},
        {"many paragraph marks", Repeat(QString("a") + QChar(0x2029), 60000), kx::kPageTextCap},
        {"many frame marks", Repeat(QString("a") + QChar(0xFDD0) + "b" + QChar(0xFDD1), 30000), kx::kPageTextCap},
        {"many runs", Repeat("<b>x</b>y", kx::kPageRunCap), kx::kPageRunCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        EXPECT_TRUE(BuildChangePage(doc, c.page));
        EXPECT_EQ(doc.lastBlock().text(), kx::PageCutText());
        EXPECT_TRUE(doc.lastBlock().charFormat().fontItalic());
        EXPECT_LE(doc.characterCount(), kx::kPageTextCap + kx::kPageBlockCap + kx::PageCutText().size() + 1);
        EXPECT_LE(doc.blockCount(), kx::kPageBlockCap + 1);
        EXPECT_EQ(doc.firstBlock().length() - 1, c.firstBlockChars);
    }
    // Just within the caps, nothing is cut.
    EXPECT_FALSE(Show(QString(kx::kPageTextCap, 'w')).cut);
    EXPECT_FALSE(Show(Repeat("<p>a</p>", kx::kPageBlockCap)).cut);
    EXPECT_FALSE(Show(Repeat("<b>x</b>y", kx::kPageRunCap / 2)).cut);
    // Wide words break rather than widen the page.
    QTextDocument doc;
    BuildChangePage(doc, "x");
    EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Qt measures a word again for each line it breaks it across: a page with a very long word,
    // or one of many formats, breaks its lines anywhere.
    for (const QString& page : {QString(3000, 'w'), Repeat("<b>x</b>y", 100), "<pre>" + Repeat("<i>x</i>y", 100)}) {
        QTextDocument wide;
        BuildChangePage(wide, page);
        EXPECT_EQ(wide.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
    }
    BuildChangePage(doc, Repeat(QString(1500, 'w') + " ", 60));
    EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// Deep nesting costs neither the text nor the time: elements nested 60,000 deep give their text,
// and stray end tags under such nesting, which make the reader walk all of it each time, stop the
// page early instead of holding it for minutes.
TEST(ChangePage, DeepNestingIsShownFlatAndStrayTagsUnderItAreBounded)
{
    EXPECT_EQ(Show(Repeat("<div>", 60000) + "deep" + Repeat("</div>", 60000) + "after").dump, "deep\nafter");
    EXPECT_EQ(Show(Repeat("<blockquote>", 40000) + "deep").dump, "deep");
    EXPECT_EQ(Show(Repeat("<table><tr><td>", 30) + "deep").dump, "deep");
    EXPECT_EQ(Show(Repeat("<b>", 60000) + "deep" + Repeat("</b>", 60000) + "after").dump, "{b:deep}after");
    const Shown list = Show(Repeat("<ul><li>", 60000) + "deep");
    EXPECT_EQ(list.dump, "*6 deep");
    EXPECT_FALSE(list.cut);

    const Shown stray = Show("<p>before</p>" + Repeat("<div>", 60000) + Repeat("</x>", 190000) + "after");
    EXPECT_TRUE(stray.cut);
    EXPECT_EQ(stray.dump, "before\n{i:The rest of the page is not shown: it is too long.}");
    // At an ordinary depth as many stray tags are read to the end.
    const Shown shallow = Show("<p>before</p>" + Repeat("<div>", 20) + Repeat("</x>", 190000) + "after");
    EXPECT_FALSE(shallow.cut);
    EXPECT_EQ(shallow.dump, "before\nafter");

    // Before it starts a body the reader looks for one among all open elements, without a
    // complaint; a title holds its elements open, so no body is among them.
    const Shown bodies = Show("<html><head><title>" + Repeat("<b>", 30000) + Repeat("<body/>", 40000) + "after");
    EXPECT_TRUE(bodies.cut);
    EXPECT_EQ(bodies.dump, "{i:The rest of the page is not shown: it is too long.}");
}

// " a0 a1 ...", each given value when there is one.
QString Attributes(int n, const QString& value = {})
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += " a" + QString::number(i) + (value.isEmpty() ? QString() : "=" + value);
    return s;
}

// The reader checks each attribute of a tag against all before it: a page is cut before a tag of
// thousands of attributes, where the reader reads tags. Ordinary tags, and what only looks like
// tags in comments, scripts and quoted values, are read to the end.
TEST(ChangePage, TagsOfManyAttributesAreBounded)
{
    struct Case {
        const char* name;
        QString page;
        std::string expected;
        bool cut;
    };
    const QString many = Attributes(10000);
    const std::string cutLine = "{i:The rest of the page is not shown: it is too long.}";
    const Case cases[] = {
        {"one tag", "<p>before</p><p" + many + ">x</p>", "before\n" + cutLine, true},
        {"the page's first tag", "<p" + many + ">x</p>", cutLine, true},
        {"with values", "<p>before</p><p title=\"a > b\"" + Attributes(10000, "'<v>'") + ">x</p>",
         "before\n" + cutLine, true},
        {"in a quoted value", "<p>before</p><p title='<b" + Attributes(10000) + "'>x</p>", "before\nx", false},
        {"in a comment", "<p>before</p><!-- <b" + Attributes(10000) + "> -->x", "before\nx", false},
        {"in a script", "<p>before</p><script>'<b" + Attributes(10000) + ">'</script>x", "before\nx", false},
        {"in an end tag", "<p>before</p></b" + Attributes(10000) + ">x", "before\nx", false},
        {"many ordinary tags", Repeat("<b" + Attributes(10) + ">x</b>", 3000), "{b:" + std::string(3000, 'x') + "}",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = Show(c.page);
        EXPECT_EQ(s.dump, c.expected);
        EXPECT_EQ(s.cut, c.cut);
    }
}

// A long list goes on in further lists of Qt's (see the builder); a numbered one keeps counting,
// its numbers past the first list written before each item's text.
TEST(ChangePage, LongListsKeepTheirMarkersAndNumbers)
{
    constexpr int kItems = 1200;
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "numbered" : "bulleted");
        QTextDocument doc;
        const QString tag = numbered ? "ol" : "ul";
        EXPECT_FALSE(BuildChangePage(doc, "<" + tag + ">" + Repeat("<li>item</li>", kItems) + "</" + tag + ">"));
        ASSERT_EQ(doc.blockCount(), kItems);
        int n = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            ++n;
            SCOPED_TRACE(n);
            QString marker;
            QString text = b.text();
            if (QTextList* list = b.textList()) {
                EXPECT_EQ(list->format().indent(), 1);
                marker = list->itemText(b);
                if (numbered) EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
                else EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
            } else {
                EXPECT_EQ(b.blockFormat().indent(), 1);
                const auto number = b.begin().fragment();
                ASSERT_TRUE(number.charFormat().property(kx::kItemNumberProperty).toBool());
                marker = number.text().trimmed();
                text = text.mid(number.length());
            }
            if (numbered) EXPECT_EQ(marker, QString::number(n) + ".");
            else EXPECT_TRUE(b.textList());
            EXPECT_EQ(text, "item");
        }
    }
}

} // namespace
