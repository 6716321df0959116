// The change page as the program builds it: what it keeps of each page, what it drops, and where
// it stops.
#include "update/ChangePage.h"
#include "update/PageTokens.h"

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
        {"a prefixed name is an element of its own", "<p><x:script>a<b>c</b><i>d</i></x:script><x:b>b</x:b>e</p>",
         "a{b:c}{i:d}be"},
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
        {"an empty cell last", "<table><tr><td>TX10</td><td>1.6</td><td></td></tr></table>", "TX10 | 1.6 | "},
        {"empty cells last, rows unclosed", "<table><tr><td>a<td><td><tr><td>b<td></table>after",
         "a | | \nb | \nafter"},
        {"a row of empty cells", "<table><tr><td></td><td></td></tr><tr><td></td></tr></table>", "| "},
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
        {"many line breaks", Repeat("<br>", kx::kPageBreakCap + 1), kx::kPageBreakCap},
        {"many line breaks in preformatted text", "<pre>" + Repeat("x\n", kx::kPageBreakCap + 2),
         2 * kx::kPageBreakCap + 1},
        {"many entities", Repeat("&amp;&#103;", 100000), kx::kPageTextCap},
        {"many paragraph marks", Repeat(QString("a") + QChar(0x2029), 60000), 2 * kx::kPageBreakCap + 1},
        {"many frame marks", Repeat(QString("a") + QChar(0xFDD0) + "b" + QChar(0xFDD1), 30000), 2 * kx::kPageBreakCap + 1},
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
    EXPECT_FALSE(Show(Repeat("x<br>", kx::kPageBreakCap) + "x").cut);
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
// and stray end tags or body tags under such nesting reach the reader as nothing, so that nothing
// of the page is cut for them.
TEST(ChangePage, DeepNestingIsShownFlatAndStrayTagsUnderItCostNothing)
{
    EXPECT_EQ(Show(Repeat("<div>", 60000) + "deep" + Repeat("</div>", 60000) + "after").dump, "deep\nafter");
    EXPECT_EQ(Show(Repeat("<blockquote>", 40000) + "deep").dump, "deep");
    EXPECT_EQ(Show(Repeat("<table><tr><td>", 30) + "deep").dump, "deep");
    EXPECT_EQ(Show(Repeat("<b>", 60000) + "deep" + Repeat("</b>", 60000) + "after").dump, "{b:deep}after");
    const Shown list = Show(Repeat("<ul><li>", 60000) + "deep");
    EXPECT_EQ(list.dump, "*6 deep");
    EXPECT_FALSE(list.cut);

    // Tags the builder does not use are not written for the reader at all.
    const Shown unused = Show("<p>before</p>" + Repeat("<div>", 60000) + Repeat("</x>", 190000) + "after");
    EXPECT_FALSE(unused.cut);
    EXPECT_EQ(unused.dump, "before\nafter");
    const Shown stray = Show("<p>before</p>" + Repeat("<div>", 60000) + Repeat("</u>", 190000) + "after");
    EXPECT_FALSE(stray.cut);
    EXPECT_EQ(stray.dump, "before\nafter");
    // At an ordinary depth as many stray tags are read to the end.
    const Shown shallow = Show("<p>before</p>" + Repeat("<div>", 20) + Repeat("</u>", 190000) + "after");
    EXPECT_FALSE(shallow.cut);
    EXPECT_EQ(shallow.dump, "before\nafter");

    // The page's body tags are not written for the reader.
    const Shown bodies = Show("<html><head>" + Repeat("<b>", 30000) + Repeat("<body/>", 40000) + "after");
    EXPECT_FALSE(bodies.cut);
    EXPECT_EQ(bodies.dump, "{b:after}");
    // In a title all of that is the title's text, up to its own end tag.
    const Shown title = Show("<html><head><title>" + Repeat("<b>", 30000) + Repeat("<body/>", 40000) + "after");
    EXPECT_FALSE(title.cut);
    EXPECT_EQ(title.dump, "");
}

// " a0 a1 ...", each given value when there is one.
QString Attributes(int n, const QString& value = {})
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += " a" + QString::number(i) + (value.isEmpty() ? QString() : "=" + value);
    return s;
}

// The reader is given no attribute but a link's address: a tag of any number of attributes,
// wherever it stands, costs it nothing, and nothing of the page is cut for it.
TEST(ChangePage, TagsOfManyAttributesShowTheirText)
{
    struct Case {
        const char* name;
        QString page;
        std::string expected;
    };
    const QString many = Attributes(10000);
    const Case cases[] = {
        {"one tag", "<p>before</p><p" + many + ">x</p>", "before\nx"},
        {"the page's first tag", "<p" + many + ">x</p>", "x"},
        {"with values", "<p>before</p><p title=\"a > b\"" + Attributes(10000, "'<v>'") + ">x</p>", "before\nx"},
        {"a link's among them", "<p><a" + many + " href=\"https://k.example/\"" + many + ">x</a></p>",
         "{a=https://k.example/:x}"},
        {"in a quoted value", "<p>before</p><p title='<b" + Attributes(10000) + "'>x</p>", "before\nx"},
        {"in a comment", "<p>before</p><!-- <b" + Attributes(10000) + "> -->x", "before\nx"},
        {"in a script", "<p>before</p><script>'<b" + Attributes(10000) + ">'</script>x", "before\nx"},
        {"in an end tag", "<p>before</p></b" + Attributes(10000) + ">x", "before\nx"},
        {"many ordinary tags", Repeat("<b" + Attributes(10) + ">x</b>", 3000), "{b:" + std::string(3000, 'x') + "}"},
        // Each of these starts a comment that the tag's ">" ends.
        {"after an instruction", "<p>Before</p><?.<p" + Attributes(20000) + ">After</p>", "Before\nAfter"},
        {"after a declaration", "<p>Before</p><!x<p" + Attributes(20000) + ">After</p>", "Before\nAfter"},
        {"after an end tag of no name", "<p>Before</p></1<p" + Attributes(20000) + ">After</p>", "Before\nAfter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = Show(c.page);
        EXPECT_EQ(s.dump, c.expected);
        EXPECT_FALSE(s.cut);
    }
}

// The page is read by the HTML standard's tokenizer, as a browser reads it: where comments and
// declarations end, and the text of script, style, title and textarea up to their own end tags.
TEST(ChangePage, ReadsThePageAsTheStandardsTokenizerDoes)
{
    struct Case {
        const char* name;
        QString page;
        std::string expected;
    };
    const Case cases[] = {
        {"comments", "<p>a</p><!---->b<!-- x -->c<!-- --!>d<!-->e<!--->f<!-- <!-- -- ->g-->h<!--x--!y-->i", "a\nbcdefhi"},
        {"empty comments, many", "<p>a</p>" + Repeat("<!---->", 5000) + "b", "a\nb"},
        {"a comment to the page's end", "<p>a</p><!-- <p>b</p> --", "a"},
        {"a comment ended by its opening's dashes", "<p>a</p><!--->b<!---->c", "a\nbc"},
        // Each ends at the first ">", even one that reads as a tag's.
        {"instructions and declarations", "a<?x <b>y</b> ?>b<!DOCTYPE html>c<![CDATA[<i>d</i>]]>e<!x>f", "ay ?>bcd]]>ef"},
        {"a doctype ends at any >", "<!DOCTYPE html PUBLIC \"x>y\">z", "y\">z"},
        {"end tags of no name", "a</>b</1 <b>c</b>>d</ >e", "abc>de"},
        {"markup cut by the page's end", "a<", "a<"},
        {"a tag cut by the page's end", "a<b c=\"d", "a"},
        {"an end tag cut by the page's end", "a</", "a</"},
        {"text that only looks like markup", "a < b > c & d <3 <\"img\">", "a < b > c & d <3 <\"img\">"},
        {"a script", "<p>a<script>if (a<b) x = \"</p><b>y</b>\";</scriptx></script>b</p>", "ab"},
        {"a script's escaped text", "<p>a<script><!--<script></script>x</script>y</script>b", "ayb"},
        {"a script's escaped end", "<p>a<script><!--</script>b", "ab"},
        {"a script's end tag with attributes", "<p>a<script>x</script a=\">\">b", "ab"},
        {"style", "<style>p { color: red } <b>x</b></style>b", "b"},
        {"a title to the page's end", "<p>a</p><title><p>b</p>", "a"},
        {"a title's text", "<title>T <b>x</b> &amp; </title  >b", "b"},
        {"a textarea's text", "<p><textarea><b>x</b> &amp; </textareax></textarea>b", "<b>x</b> & </textareax>b"},
        {"a self-closing tag is a start tag", "<b/>x</b>y", "{b:x}y"},
        {"a link's first address", "<a href=\"https://k.example/1\" href=\"https://k.example/2\">x</a> "
                                   "<a hrefs=x HREF='https://k.example/3'>y</a> <a href>z</a>",
         "{a=https://k.example/1:x} {a=https://k.example/3:y} z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = Show(c.page);
        EXPECT_EQ(s.dump, c.expected);
        EXPECT_FALSE(s.cut);
    }
}

// Qt lays a letter and all its marks out as one piece: at most 30 marks follow a letter (the
// stream-safe limit), wherever they come from, and the rest are left out.
TEST(ChangePage, AtMostThirtyCombiningMarksFollowALetter)
{
    const QString acute(QChar(0x0301));
    const QString stem = QString::fromUcs4(U"\U0001D165"); // beyond the BMP
    struct Case {
        const char* name;
        QString page;
        QString expected;
    };
    const Case cases[] = {
        {"40 on one letter", "<p>a" + Repeat(acute, 40) + "b", "a" + Repeat(acute, 30) + "b"},
        {"30 on one letter", "<p>a" + Repeat(acute, 30) + "b", "a" + Repeat(acute, 30) + "b"},
        {"500,000 on one letter", "<p>a" + Repeat(acute, 500000), "a" + Repeat(acute, 30)},
        {"on each letter", Repeat("a" + Repeat(acute, 31), 3), Repeat("a" + Repeat(acute, 30), 3)},
        {"across elements", "<p>a" + Repeat(acute, 20) + "<b>" + Repeat(acute, 20) + "</b>c",
         "a" + Repeat(acute, 30) + "c"},
        {"from references", "<p>a" + Repeat("&#x301;", 40), "a" + Repeat(acute, 30)},
        {"beyond the BMP", "<p>a" + Repeat(stem, 40), "a" + Repeat(stem, 30)},
        {"after a space", "<p>a " + Repeat(acute, 40), "a " + Repeat(acute, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        EXPECT_FALSE(BuildChangePage(doc, c.page));
        EXPECT_EQ(doc.toPlainText(), c.expected);
    }
}

// A zero width no-break space shows nothing, whether the page's own or a reference, and it is
// no letter of a tag's name.
TEST(ChangePage, ZeroWidthNoBreakSpacesAreLeftOut)
{
    const QString z(QChar(0xFEFF));
    EXPECT_EQ(Show("<p>a" + Repeat(z, 524000) + "b</p>").dump, "ab");
    EXPECT_EQ(Show("<p>a" + Repeat(z + "b", 1000) + "</p>").dump, "a" + std::string(1000, 'b'));
    EXPECT_EQ(Show("<p>a&#xFEFF;b&#65279;c</p>").dump, "abc");
    EXPECT_EQ(Show("a<" + z + "b>c</b" + z + ">d").dump, "a<b>cd");
    EXPECT_EQ(Show("<a href=\"https://k.example/" + z + "x\">l</a>").dump, "{a=https://k.example/x:l}");
}

struct Case {
    const char* name;
    QString page;
    std::string expected;
};

template <std::size_t N>
void ExpectShown(const Case (&cases)[N])
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown s = Show(c.page);
        EXPECT_EQ(s.dump, c.expected);
        EXPECT_FALSE(s.cut);
    }
}

std::string Utf8(const char32_t* s) { return QString::fromUcs4(s).toStdString(); }

// Character references by the standard's rules and its whole table of names, in the program's own
// pass: numbers 0x80 to 0x9F are windows-1252's characters, numbers of no character U+FFFD, and
// names are read with or without ";" as the table lists them.
TEST(ChangePage, ReadsCharacterReferencesAsTheStandardDoes)
{
    const Case cases[] = {
        {"windows-1252 numbers", "<p>Don&#146;t &#150; &#147;x&#148; &#128;5 &#x80;&#x9f;&#145;</p>",
         Utf8(U"Don\u2019t \u2013 \u201cx\u201d \u20ac5 \u20ac\u0178\u2018")},
        {"numbers of no character", "<p>a&#0;b&#xD800;c&#x110000;d&#99999999999999;e&#x0;</p>",
         Utf8(U"a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFD")},
        {"numbers without a semicolon", "<p>&#65&#x42 &#X43;</p>", "AB C"},
        {"no digits", "<p>&#; &#x; &#xg; &# x</p>", "&#; &#x; &#xg; &# x"},
        {"names without a semicolon", "<p>&nbsp|&copy 2024 &amp b &lt3 &GT &AMP</p>",
         Utf8(U"\u00a0|\u00a9 2024 & b <3 > &")},
        {"names the standard added", "<p>&check; &cross; &Rightarrow; &dollar;&lpar;x&rpar; &AMP; &LT; &GT;</p>",
         Utf8(U"\u2713 \u2717 \u21d2 $(x) & < >")},
        {"the longest name that fits", "<p>&notit; &notin; &amp;amp; &ampx</p>", Utf8(U"\u00acit; \u2209 &amp; &x")},
        {"names of two characters", "<p>&ngE; &fjlig;</p>", Utf8(U"\u2267\u0338 fj")},
        {"names not in the table", "<p>&foo; &Amp; &nbsp2 &xyz</p>", Utf8(U"&foo; &Amp; \u00a02 &xyz")},
        {"a long name", "<p>&CounterClockwiseContourIntegral;&" + QString(100, 'a') + ";</p>",
         Utf8(U"\u2233&") + std::string(100, 'a') + ";"},
        {"in a textarea, not in raw text", "<textarea>&lt;b&gt; &copy</textarea><xmp>&lt;b&gt;</xmp>",
         Utf8(U"<b> \u00a9") + "\n{m:&lt;b&gt;}"},
        // In an attribute's value a name without ";" before "=" or a letter stays as written.
        {"in a link's address",
         "<a href=\"https://k.example/?a=1&copy=2&amp;b=3&notit;\">x</a> <a href='https://k.example/&#x41;&#66'>y</a>",
         "{a=https://k.example/?a=1&copy=2&b=3&notit;:x} {a=https://k.example/AB:y}"},
    };
    ExpectShown(cases);
}

// Line ends are read as the standard reads them: each CR LF and CR is a line feed.
TEST(ChangePage, LineEndsAreLineFeeds)
{
    const Case cases[] = {
        {"CR LF in preformatted text", "<pre>\r\nalpha\r\nbeta\r\n</pre>", "{m:alpha<br>beta}"},
        {"CR alone in preformatted text", "<pre>\ralpha\rbeta\r\rgamma</pre>", "{m:alpha<br>beta<br><br>gamma}"},
        {"CR alone between words", "<p>alpha\rbeta\r\ngamma</p>", "alpha beta gamma"},
        {"CR in a tag", "<p\rclass=x>a</p\r>b", "a\nb"},
    };
    ExpectShown(cases);
}

// xmp, iframe, noembed and noframes are raw text up to their own end tag, and plaintext to the
// page's end; only the text of xmp and plaintext is shown, as preformatted text.
TEST(ChangePage, RawTextElementsAsABrowserReadsThem)
{
    const Case cases[] = {
        {"xmp", "<p>a</p><xmp><b>x</b> &amp;\n<p>y</xmp>z", "a\n{m:<b>x</b> &amp;<br><p>y}\nz"},
        {"iframe", "a<iframe><b>x</b><p>y</p></iframe>b", "ab"},
        {"noembed", "a<noembed><b>x</b></noembed>b", "ab"},
        {"noframes", "a<noframes><p>x</p></noframes>b", "ab"},
        {"an iframe to the page's end", "a<iframe><p>x</p>", "a"},
        {"plaintext", "<p>a<plaintext><b>x</b></plaintext>&amp;</p>", "a\n{m:<b>x</b></plaintext>&amp;</p>}"},
    };
    ExpectShown(cases);
}

// Elements as the standard's tree rules place them: a stray "</br>" is a line break and a stray
// "</p>" an empty paragraph, a prefixed name an element of its own, unknown and shown as its text
// only, and nothing of a table carries over to the next.
TEST(ChangePage, ElementsAreBuiltAsABrowserBuildsThem)
{
    const Case cases[] = {
        {"an end tag of a line break", "<p>Fixed crash</br>Improved speed</p>", "Fixed crash<br>Improved speed"},
        {"end tags of a paragraph none opened", "<p>first line</p>second</p>third", "first line\nsecond\nthird"},
        {"an end tag of a paragraph in a list item", "<ul><li>a</p>b</ul>", "*1 a\n>1 b"},
        {"a smart tag", "<p>Visit <st1:address><st1:street>12 Main St</st1:street></st1:address> today</p>",
         "Visit 12 Main St today"},
        {"Word's empty paragraph mark", "<p>a<o:p></o:p>b</p><p>c<o:p>&nbsp;</o:p></p>", "ab\nc\u00a0"},
        {"prefixed names of kept elements", "<x:p>a</x:p><x:ul><x:li>b</x:ul><x:b>c</x:b>", "abc"},
        {"cells without rows after a table",
         "<table><tr><td>Yes</td><td>tr</td></tr></table><table><td>No<td>tr</table>", "Yes | tr\nNo | tr"},
        {"a table in a cell", "<table><tr><td>a<table><td>b</table></td><td>c</td></tr></table>", "a b | c"},
        {"a paragraph closed by a block", "<p>a<div>b</div>c</p>d", "a\nb\nc\nd"},
        {"an item closed by the next", "<ul><li>a<p>b<li>c</ul>", "*1 a\n>1 b\n*1 c"},
        {"a cell closed by the next row", "<table><tr><td><p>a<b>b<tr><td>c</table>", "a{b:b}\nc"},
        {"a heading closed by a heading", "<h1>a<h2>b</h1>c", "h1 {b:a}\nh2 {b:b}\nc"},
        {"end tags past a cell are nothing", "<div><table><tr><td>a</div>b</td><td>c</table>", "ab | c"},
        // Left as they are: misnested formats and attributes other than a link's address.
        {"misnested formats", "<p><b>bold <i>both</b> italic</i></p>", "{b:bold }{bi:both} italic"},
        {"a list's start", "<ol start=5><li>a</ol>", "#1 a"},
    };
    ExpectShown(cases);
}

// The reader is given no element deeper than a fixed depth, and no stray end tag: deeper elements
// give their text, and nothing of the page is cut for either.
TEST(ChangePage, TheReaderIsGivenABalancedShallowPage)
{
    const Case cases[] = {
        {"prefixed elements", "<p>" + Repeat("<x:b>", 8000) + "X", "X"},
        {"deep formats", "<p>" + Repeat("<b>", 8000) + "X" + Repeat("</b>", 8000) + "Y", "{b:X}Y"},
        {"stray end tags behind a table", "<td><table>" + Repeat("<b>", 1000) + Repeat("</td>", 100000) + "X",
         "{b:X}"},
        {"stray end tags behind a cell", "<div><td>" + Repeat("<b>", 1000) + Repeat("</div>", 100000) + "X", "{b:X}"},
        {"stray end tags of paragraphs", "<p>a</p>" + Repeat("</p>", 100000) + "b", "a\nb"},
        {"body and html tags", "a" + Repeat("<body><html></body></html>", 20000) + "b", "ab"},
    };
    ExpectShown(cases);
}

// A link's address is kept once for the link, and one longer than a browser keeps makes no link.
TEST(ChangePage, LongLinkAddressesShowAsPlainText)
{
    const QString head = "https://k.example/";
    const QString longest = head + QString(kx::kLongestAddress - head.size(), 'v');
    const Case cases[] = {
        {"the longest", "<p><a href=\"" + longest + "\">x</a></p>", "{a=" + longest.toStdString() + ":x}"},
        {"one longer", "<p><a href=\"" + longest + "v\">x<b>y</b></a>z</p>", "x{b:y}z"},
        {"of references", "<p><a href=\"" + head + Repeat("&amp;", kx::kLongestAddress) + "\">x</a></p>", "x"},
        {"of letters of two bytes", "<p><a href=\"" + head + QString(460000, QChar(0xE9)) + "\">" +
                                        Repeat("<b>x</b>y", 100) + "</a></p>",
         Repeat("{b:x}y", 100).toStdString()},
    };
    ExpectShown(cases);
    // Each piece of a link's text goes to the same address.
    QTextDocument doc;
    BuildChangePage(doc, "<p><a href=\"" + longest + "\">" + Repeat("<b>x</b><i>y</i>z", 500) + "</a></p>");
    int pieces = 0;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it, ++pieces)
        EXPECT_EQ(it.fragment().charFormat().anchorHref(), longest);
    EXPECT_EQ(pieces, 1500);
}

// At most 31 characters of one grapheme cluster are shown, its first included, whatever joins it:
// marks, spacing marks (Thai and Lao AM among them), joiners, jamo of one Hangul syllable, emoji
// modifiers and sequences. The rest of the cluster is left out.
TEST(ChangePage, AtMost31CharactersOfOneGraphemeCluster)
{
    struct Cluster {
        const char* name;
        QString page;
        QString expected;
    };
    const auto u = [](const char32_t* s) { return QString::fromUcs4(s); };
    const Cluster cases[] = {
        {"Thai AM", "<p>" + u(U"\u0e01") + Repeat(u(U"\u0e33"), 100000) + "x", u(U"\u0e01") + Repeat(u(U"\u0e33"), 30) + "x"},
        {"Lao AM", "<p>" + u(U"\u0e81") + Repeat(u(U"\u0eb3"), 40) + "x", u(U"\u0e81") + Repeat(u(U"\u0eb3"), 30) + "x"},
        {"spacing marks", "<p>" + u(U"\u0915") + Repeat(u(U"\u093e"), 40), u(U"\u0915") + Repeat(u(U"\u093e"), 30)},
        {"Hangul jamo", "<p>" + Repeat(u(U"\u1100"), 20) + Repeat(u(U"\u1161"), 20) + Repeat(u(U"\u11a8"), 20) + "x",
         Repeat(u(U"\u1100"), 20) + Repeat(u(U"\u1161"), 11) + "x"},
        {"a syllable and trailing jamo", "<p>" + u(U"\uac00") + Repeat(u(U"\u11a8"), 40) + u(U"\uac00"),
         u(U"\uac00") + Repeat(u(U"\u11a8"), 30) + u(U"\uac00")},
        {"emoji modifiers", "<p>" + u(U"\U0001F44B") + Repeat(u(U"\U0001F3FB"), 40) + "x",
         u(U"\U0001F44B") + Repeat(u(U"\U0001F3FB"), 30) + "x"},
        {"emoji joined", "<p>" + u(U"\U0001F468") + Repeat(u(U"\u200d\U0001F468"), 20) + "x",
         u(U"\U0001F468") + Repeat(u(U"\u200d\U0001F468"), 15) + "x"},
        {"joiners", "<p>a" + Repeat(u(U"\u200d"), 40) + "b", "a" + Repeat(u(U"\u200d"), 30) + "b"},
        {"variation selectors", "<p>a" + Repeat(u(U"\ufe0f"), 40) + "b", "a" + Repeat(u(U"\ufe0f"), 30) + "b"},
        {"regional indicators pair", "<p>" + Repeat(u(U"\U0001F1E9\U0001F1EA"), 40), Repeat(u(U"\U0001F1E9\U0001F1EA"), 40)},
        // What is kept of a cluster takes in no character after it: a break comes between.
        {"prepended", "<p>" + Repeat(u(U"\u0600"), 40) + "x y", Repeat(u(U"\u0600"), 31) + u(U"\u200b y")},
        {"leading jamo after leading jamo", "<p>" + Repeat(u(U"\u1100"), 40) + u(U"\u1161") + u(U"\u1100x"),
         Repeat(u(U"\u1100"), 31) + u(U"\u200b\u1100x")},
        {"an emoji after a joiner", "<p>" + u(U"\U0001F468") + Repeat(u(U"\u0301"), 29) + u(U"\u200d\u0301\U0001F468"),
         u(U"\U0001F468") + Repeat(u(U"\u0301"), 29) + u(U"\u200d\u200b\U0001F468")},
        {"31 are kept", "<p>" + u(U"\u0e01") + Repeat(u(U"\u0e33"), 30) + "x", u(U"\u0e01") + Repeat(u(U"\u0e33"), 30) + "x"},
        {"across elements", "<p>" + u(U"\u0e01") + Repeat(u(U"\u0e33"), 20) + "<b>" + Repeat(u(U"\u0e33"), 20) + "</b>x",
         u(U"\u0e01") + Repeat(u(U"\u0e33"), 30) + "x"},
        {"from references", "<p>a" + Repeat("&#x200d;", 40) + "b", "a" + Repeat(u(U"\u200d"), 30) + "b"},
    };
    for (const Cluster& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        EXPECT_FALSE(BuildChangePage(doc, c.page));
        EXPECT_EQ(doc.toPlainText(), c.expected);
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
