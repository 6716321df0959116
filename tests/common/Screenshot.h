#pragma once
// The screenshot programs' one way of saving a window: the path printed, a failure told.
#include <QString>
#include <QWidget>

#include <cstdio>

namespace kx::test {

inline bool SaveScreenshot(QWidget* widget, const QString& path)
{
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace kx::test
