// A data file changed underneath an open data view (truncated, cut short or rewritten in place, as
// `truncate`, an editor saving in place or `cp other.kdf open.kdf` do, or removed): the view goes
// on scrolling, sorting and listing days with the rows it read, and the exports of the file
// still end in an answer.
#include "common/Files.h"
#include "common/doubles/TestServices.h"
#include "export/CsvExport.h"
#include "export/KmlWriter.h"
#include "views/LocatorListModel.h"
#include "views/frmViewData.h"

#include "DataGen.h"
#include "views/OpenView.h"

#include <QCalendarWidget>
#include <QFile>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kx::frmViewData;
using kx::ViewMode;

namespace {

// The texts of rows [from, to) as the list shows them.
QStringList Rows(const frmViewData& w, int from, int to)
{
    QStringList out;
    const QAbstractItemModel* m = w.Model();
    for (int r = std::max(0, from); r < std::min(to, m->rowCount()); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

void ClickHeader(QTableView* list, int column)
{
    QHeaderView* h = list->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

class FileChanged : public ::testing::Test {
protected:
    static std::unique_ptr<frmViewData> Open(const QString& path) { return kxtest::OpenView<frmViewData>(path); }
    // Scrolls to the end and paints the rows there.
    static void ScrollToEnd(frmViewData& w)
    {
        w.List()->verticalScrollBar()->setValue(w.List()->verticalScrollBar()->maximum());
        w.List()->viewport()->grab();
    }

    kx::TestServices services;
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileChanged, AViewKeepsItsRowsWhateverHappensToItsFile)
{
    kx::gen::GenOptions o;
    o.records = 30000;
    const QByteArray original = kx::gen::GenerateDataFile(o);
    kx::gen::GenOptions otherOptions = o;
    otherOptions.seed = 9;
    otherOptions.user = "Other Team";
    const QByteArray other = kx::gen::GenerateDataFile(otherOptions);
    QByteArray sameSize = other;
    sameSize.resize(original.size(), 'x');

    // An untouched copy, opened alongside, shows what the view must go on showing.
    const QString copy = dir.filePath("copy.kdf");
    ASSERT_TRUE(kx::test::WriteAll(copy, original));

    struct Change {
        const char* name;
        std::function<bool(const QString&)> apply;
    } changes[] = {
        {"truncated to nothing", [](const QString& p) { return QFile::resize(p, 0); }},
        {"cut to a tenth", [&](const QString& p) { return QFile::resize(p, original.size() / 10); }},
        {"rewritten in place by a shorter file", [&](const QString& p) { return kx::test::WriteAll(p, other.left(other.size() / 3)); }},
        {"rewritten in place by a file of the same size", [&](const QString& p) { return kx::test::WriteAll(p, sameSize); }},
        {"removed", [](const QString& p) { return QFile::remove(p); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("open.kdf");
        ASSERT_TRUE(kx::test::WriteAll(path, original));
        const std::unique_ptr<frmViewData> w = Open(path);
        const std::unique_ptr<frmViewData> reference = Open(copy);
        ASSERT_EQ(w->Model()->rowCount(), 30000);
        const QStringList top = Rows(*w, 0, 40);

        ASSERT_TRUE(c.apply(path));

        // Scrolling: the rows at the end, then back at the top, are the file's as it was read.
        ScrollToEnd(*w);
        EXPECT_EQ(Rows(*w, 29960, 30000), Rows(*reference, 29960, 30000));
        EXPECT_EQ(Rows(*w, 0, 40), top);

        // Sorting by every column, as the copy sorts.
        for (int column = 0; column < w->Model()->columnCount(); ++column) {
            ClickHeader(w->List(), column);
            ClickHeader(reference->List(), column);
            ScrollToEnd(*w);
            EXPECT_EQ(Rows(*w, 0, 20), Rows(*reference, 0, 20)) << "column " << column;
            EXPECT_EQ(Rows(*w, 29980, 30000), Rows(*reference, 29980, 30000)) << "column " << column;
        }

        // Day: the calendar's days list the rows they listed.
        QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
        QTest::mouseClick(reference->Option(ViewMode::Day), Qt::LeftButton);
        for (const QDate& day : w->Store()->Days()) {
            emit w->Calendar()->clicked(day);
            emit reference->Calendar()->clicked(day);
            ASSERT_EQ(w->ShownDay(), day);
            ASSERT_EQ(w->Model()->rowCount(), reference->Model()->rowCount());
            ASSERT_EQ(Rows(*w, 0, 10), Rows(*reference, 0, 10));
        }
        QTest::mouseClick(w->Option(ViewMode::All), Qt::LeftButton);
        EXPECT_EQ(w->Model()->rowCount(), 30000);

        // The exports read the file as it is now: they end, written or refused, and never stop
        // the program.
        const kx::ExportOutcome csv = kx::WriteLocatorCsv(path, dir.filePath("open.csv"));
        EXPECT_TRUE(csv.ok || !csv.error.isEmpty());
        const kx::ExportOutcome kml = kx::LogFileToKmlFile(path, dir.filePath("kml/open.kml"));
        EXPECT_TRUE(kml.ok || !kml.error.isEmpty());
    }
}
