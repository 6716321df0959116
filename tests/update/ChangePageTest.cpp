// The change page's pictures are taken out as Qt's own HTML reader finds them: whatever it would
// read as a picture is gone, and the rest reads as before.
#include "update/ChangePage.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using kx::WithoutPictures;

namespace {

// The pictures Qt reads in page, and its text without them.
struct Reading {
    int pictures = 0;
    QString text;
};

Reading Read(const QString& page)
{
    QTextDocument doc;
    doc.setHtml(page);
    Reading r;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++r.pictures;
    r.text = doc.toPlainText().remove(QChar::ObjectReplacementCharacter);
    return r;
}

TEST(ChangePage, PicturesAreTakenOutAsQtReadsThem)
{
    struct Case {
        const char* page;
        const char* expected;
    };
    const Case cases[] = {
        {"<p>a<img src=\"p.png\">b</p>", "<p>ab</p>"},
        {"<IMG SRC=p.png>x", "x"},
        {"< \n img src=p.png>x", "x"},
        {"<img>x<img/>y<img />z", "xyz"},
        {"<im&#103; src=p.png>x", "x"},                      // a name written with a reference
        {"<im&#x67; src=p.png>x", "x"},
        {"<\"img\" src=p.png>x", "x"},                        // a quoted name
        {"<img src=\"a>b\" alt='c>d'>x", "x"},                // ">" inside quoted values
        {"<img src=a\"b>x\">y", "x\">y"},                     // a quote inside a word quotes nothing
        {"<img / src=\"a>b\">x", "b\">x"},                    // after "/" the tag ends at the next ">"
        {"<img src=p.png", ""},                               // never closed
        {"a<imgx src=p.png>b", "a<imgx src=p.png>b"},         // another name
        {"a<im&amp;g>b", "a<im&amp;g>b"},
        {"<!-- <img src=p.png> -->x", "<!-- <img src=p.png> -->x"},
        {"<!DOCTYPE html><p title=\"<img src=p.png>\">x</p>", "<!DOCTYPE html><p title=\"<img src=p.png>\">x</p>"},
        {"</img src=p.png>x", "</img src=p.png>x"},
        {"&lt;img src=p.png&gt; x", "&lt;img src=p.png&gt; x"},
        {"<p>Faster transfers.</p><table background=\"t.png\"><tr><td>x</td></tr></table>",
         "<p>Faster transfers.</p><table background=\"t.png\"><tr><td>x</td></tr></table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const QString page = QString::fromUtf8(c.page);
        const QString shown = WithoutPictures(page);
        EXPECT_EQ(shown.toStdString(), c.expected);
        // Qt reads no picture in what is left, and the same text as in the whole page.
        const Reading before = Read(page), after = Read(shown);
        EXPECT_EQ(after.pictures, 0);
        EXPECT_EQ(after.text.toStdString(), before.text.toStdString());
    }
}

} // namespace
