#pragma once
// The programming window's four-line view of what the locator sends: line 3 is the line being
// received; a line feed moves every line up by one and the oldest drops out of view. Carriage
// returns and NUL characters are never shown.
#include <QByteArray>
#include <QString>

#include <array>

namespace kx {

struct ReceiveView {
    std::array<QString, 4> line;

    void Show(const QByteArray& text);
    void Scroll();
};

} // namespace kx
