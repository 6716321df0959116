// Where the windows open on a real desktop: run by on-x-desktop.sh on one 1024 by 600 screen of
// an X server whose window manager frames every window with a title bar, as a user's desktop
// does. Such a frame is known only once the window is on the screen, so a window placed before
// that may end with its title bar above the screen.
#include "PlacementSupport.h"
#include "charts/frmPieByMonthMode2.h"
#include "export/frmMap.h"
#include "views/frmViewData.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>

using namespace kxtest;

namespace {

using DesktopPlacement = ProgramOnScreens;

// The window manager has framed the window, title bar and all.
bool Framed(const QWidget* window) { return FrameMargins(window).top() > 10; }

constexpr int kWaitMs = 15000;

TEST_F(DesktopPlacement, EveryWindowStandsOnTheScreenByItsFrame)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run by on-x-desktop.sh";
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->availableGeometry().size(), QSize(1024, 600));

    // The main window is a little higher than the screen: its title bar stays on it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Framed(&W()); }, kWaitMs)) << "no window manager frames windows";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(OnAsFarAsItFits(&W(), screen)); }, kWaitMs))
        << OnAsFarAsItFits(&W(), screen).message();

    // The data view, lower than its controls; its month pie.
    ViewCurrentFile();
    kx::frmViewBase* view = View();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([view] { return Framed(view); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(FullyOn(view, screen)); }, kWaitMs)) << FullyOn(view, screen).message();
    QTest::mouseClick(view->Pie(), Qt::LeftButton);
    auto* pie = view->findChild<kx::frmPieByMonthMode2*>();
    ASSERT_TRUE(pie);
    ASSERT_TRUE(QTest::qWaitFor([pie] { return Framed(pie); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(FullyOn(pie, screen)); }, kWaitMs)) << FullyOn(pie, screen).message();
    pie->close();
    view->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !View(); }, kWaitMs));

    // The map, which has no owner.
    Click(W().lblGPSPlotter);
    kx::frmMap* map = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<kx::frmMap*>(w)) map = m;
    ASSERT_TRUE(map);
    ASSERT_TRUE(QTest::qWaitFor([map] { return Framed(map); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(FullyOn(map, screen)); }, kWaitMs)) << FullyOn(map, screen).message();
    ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
    map->close();
}

} // namespace
