// Every window of the program opens fully on the screen it is shown on. Run on the screens of
// SmallScreens.json, whose windows get a frame: "small", 1024 by 600 pixels, narrower and lower
// than the data view, and "tall", 1600 by 1000 pixels to its right. The frame there is thin and
// known as soon as a window exists; DesktopPlacementTest runs under a real window manager.
#include "PlacementSupport.h"
#include "app/frmAbout.h"
#include "charts/frmPieByMonthMode2.h"
#include "export/frmMap.h"
#include "platform/CenterForm.h"
#include "views/frmViewData.h"

#include <QApplication>
#include <QScreen>
#include <QTableView>

using kx::App;
using namespace kxtest;

namespace {

using ScreenPlacement = ProgramOnScreens;

TEST(KeepInside, MovesAndCutsAFrameToTheArea)
{
    const QRect area(1000, 0, 1600, 1000);
    const struct {
        const char* name;
        QRect frame, expected;
    } cases[] = {
        {"inside stays", {1100, 100, 600, 500}, {1100, 100, 600, 500}},
        {"below the lower edge", {1300, 404, 1061, 611}, {1300, 389, 1061, 611}},
        {"beyond the right edge", {2200, 100, 600, 500}, {2000, 100, 600, 500}},
        {"above and left", {900, -30, 600, 500}, {1000, 0, 600, 500}},
        {"wider than the area", {900, 100, 2000, 500}, {1000, 100, 1600, 500}},
        {"larger both ways", {1200, 200, 1800, 1200}, {1000, 0, 1600, 1000}},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::KeepInside(c.frame, area), c.expected) << c.name;
}

TEST_F(ScreenPlacement, EveryWindowOpensFullyOnTheScreenItIsShownOn)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the test's screens are not set";
    ASSERT_EQ(screens[0]->availableGeometry(), QRect(0, 0, 1024, 600));
    ASSERT_TRUE(W().isVisible());
    ASSERT_FALSE(FrameMargins(&W()).isNull()) << "the test's windows have no frame";

    // At start the main window stands in the middle of the first screen; it is a little higher
    // than the small screen.
    EXPECT_TRUE(OnAsFarAsItFits(&W(), screens[0]));

    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        // The user has put the main window in the lower right corner of the screen.
        const QRect area = screen->availableGeometry();
        W().move(kx::KeepInside(QRect(area.bottomRight() - QPoint(W().frameGeometry().width(), W().frameGeometry().height()),
                                      W().frameGeometry().size()),
                                area)
                     .topLeft());
        ASSERT_TRUE(OnAsFarAsItFits(&W(), screen));

        // The data view, over the main window; the small screen is narrower and lower than it.
        ViewCurrentFile();
        kx::frmViewBase* view = View();
        EXPECT_TRUE(FullyOn(view, screen));
        EXPECT_TRUE(view->List()->isVisible());
        // Nothing in it is larger than the free area: what does not fit scrolls.
        EXPECT_LE(view->minimumSizeHint().height(), area.height());
        const QSize viewSize = view->size();
        view->resize(200, 200);
        EXPECT_EQ(view->size(), QSize(200, 200));
        view->resize(viewSize);

        // Its month pie, over the view.
        QTest::mouseClick(view->Pie(), Qt::LeftButton);
        auto* pie = view->findChild<kx::frmPieByMonthMode2*>();
        ASSERT_TRUE(pie);
        EXPECT_TRUE(FullyOn(pie, screen));

        // About, over the main window.
        W().ShowAbout();
        ASSERT_TRUE(W().AboutWindow());
        EXPECT_TRUE(FullyOn(W().AboutWindow(), screen));
        W().AboutWindow()->close();
        pie->close();
        view->close();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !View(); }, 5000));
        // Windows placed once keep the place the user gives them: the next screen's come anew.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The map has no owner: it opens fully on a screen too.
    Click(W().lblGPSPlotter);
    kx::frmMap* map = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<kx::frmMap*>(w)) map = m;
    ASSERT_TRUE(map);
    EXPECT_TRUE(FullyOn(map, screens[0]) || FullyOn(map, screens[1])) << Text(map->frameGeometry());
    // Neither it nor the data view keeps a minimum size of its own: on a screen smaller than their
    // controls they shrink to its free area, and what does not fit scrolls.
    map->resize(200, 200);
    EXPECT_EQ(map->size(), QSize(200, 200));
    ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
    map->close();
}

} // namespace
