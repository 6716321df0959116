#include "firmware/ReceiveView.h"

namespace kx {

namespace {
// A locator that never ends its line cannot grow the label without bound.
constexpr qsizetype kLongestShown = 200;
} // namespace

void ReceiveView::Show(const QByteArray& text)
{
    for (const char c : text) {
        if (c == '\r' || c == '\0') continue;
        if (c == '\n') {
            Scroll();
            continue;
        }
        line[3] += QChar::fromLatin1(c);
    }
    if (line[3].size() > kLongestShown) line[3] = line[3].right(kLongestShown);
}

void ReceiveView::Scroll()
{
    line[0] = line[1];
    line[1] = line[2];
    line[2] = line[3];
    line[3].clear();
}

} // namespace kx
