#pragma once
// A data view window opened on a file, shown, and waited for until it has read the file.
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

template <class W>
std::unique_ptr<W> OpenView(const QString& path)
{
    auto w = std::make_unique<W>(nullptr, path);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w->Ready(); }, 30000));
    return w;
}

} // namespace kxtest
