// Links of the PDF writer: underlined text links and link areas over images and shapes.
#include "pdf/PDFPrinter.h"

#include "pdf/PDFNumber.h"
#include "pdf/WinAnsi.h"

#include <QLocale>

#include <cmath>

namespace kx {

void PDFPrinter::CheckLinkRoom() const
{
    if (PageNumber > kMaxLinkPages)
        throw PDFError(QStringLiteral("Trop de pages avec des liens : la page ") + QString::number(PageNumber) +
                       QStringLiteral(" dépasse la limite de ") + QString::number(kMaxLinkPages) + QStringLiteral("."));
    if (PageLinkCount >= kMaxLinksPerPage)
        throw PDFError(QStringLiteral("Trop de liens sur la page ") + QString::number(PageNumber) +
                       QStringLiteral(" : la limite est de ") + QString::number(kMaxLinksPerPage) + QStringLiteral("."));
}

void PDFPrinter::PDFAddLink(const PDFLinkRecord& record)
{
    // Before the first page there is no page for the link to belong to.
    if (PageNumber < 1) return;
    CheckLinkRoom();
    ++PageLinkCount;
    if (LinkTable.size() < static_cast<size_t>(PageNumber)) LinkTable.resize(PageNumber);
    auto& page = LinkTable[PageNumber - 1];
    page.resize(PageLinkCount - 1);
    page.push_back(record);
}

// A link area given by its top-left corner and size in user units.
void PDFPrinter::AddAreaLink(double x, double y, double w, double h, const QString& target)
{
    const double k = ScaleFactor;
    PDFAddLink({x * k, PageHeightPt() - y * k, w * k, h * k, target});
}

void PDFPrinter::PDFLink(double x, double y, const QString& str_Text, const QString& str_Link)
{
    if (!Drawing()) return;
    if (x == 0) x = CurrentX;
    if (y == 0) y = CurrentY;
    const QByteArray text = ToWinAnsi(str_Text);
    UsableFont();
    CheckLinkRoom();
    const int size = FontSize == 0 ? 10 : FontSize;
    const double width = std::floor(WidthOf(text, FontName, size));

    Line("%DEBUT_LINK/%");
    Underline = true;
    TextOut(text, x, y);
    Underline = false;

    // A target that reads as the number 0 stands for no target of its own.
    QString target = str_Link.isEmpty() ? str_Text : str_Link;
    bool isNumber = false;
    const double number = QLocale::c().toDouble(target.trimmed(), &isNumber);
    if (isNumber && number == 0) target = str_Text;

    // The area covers the text: from a font size above the baseline down past the underline,
    // which lies 2 points below the baseline.
    const double k = ScaleFactor;
    const double baseline = PageHeightPt() - y * k;
    PDFAddLink({(LeftMargin + x) * k, baseline + size, width, size * 1.25 + 2, target});
    Line("%FIN_LINK/%");
}

std::vector<PDFLinkRecord> PDFPrinter::PageLinks(int page) const
{
    if (page < 1 || static_cast<size_t>(page) > LinkTable.size()) return {};
    return LinkTable[page - 1];
}

} // namespace kx
