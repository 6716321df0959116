// The update service's change page without its pictures: whatever the page holds, Qt's own HTML
// reader finds no picture in what is left, taking the pictures out again changes nothing, and
// what is left is the page with whole pieces taken out, nothing added.
//
// The input is the page as UTF-8.
#include "FuzzCheck.h"
#include "update/ChangePage.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's rich text needs a GUI application; no screen is drawn on.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

namespace {

int Pictures(const QString& page)
{
    QTextDocument doc;
    doc.setHtml(page);
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++n;
    return n;
}

// Whether part is whole with pieces taken out: each of its characters found in whole, in order.
bool WithPiecesTakenOut(const QString& whole, const QString& part)
{
    qsizetype at = 0;
    for (const QChar c : part) {
        while (at < whole.size() && whole[at] != c) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString shown = WithoutPictures(page);
    KX_FUZZ_CHECK(Pictures(shown) == 0);
    KX_FUZZ_CHECK(WithoutPictures(shown) == shown);
    KX_FUZZ_CHECK(WithPiecesTakenOut(page, shown));
    return 0;
}
