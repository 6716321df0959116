// Every window of the program opens fully on the screen it is shown on. Run on the screens of
// SmallScreens.json: "small", 1000 by 640 pixels, narrower than the data view, and "tall", 1600
// by 1000 pixels to its right.
#include "DataGen.h"
#include "app/AppAssembly.h"
#include "app/MainTransfer.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "charts/frmPieByMonthMode2.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "export/frmMap.h"
#include "platform/CenterForm.h"
#include "platform/LabelButton.h"
#include "views/frmViewData.h"

#include <QApplication>
#include <QScreen>
#include <QTableView>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using kx::App;

namespace {

std::string Text(const QRect& r)
{
    std::ostringstream s;
    s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return s.str();
}

// The window's frame lies within the free area of the screen.
::testing::AssertionResult FullyOn(const QWidget* window, const QScreen* screen)
{
    const QRect frame = window->frameGeometry(), area = screen->availableGeometry();
    if (area.contains(frame)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << " at " << Text(frame)
                                         << " is not fully on " << screen->name().toStdString() << " "
                                         << Text(area);
}

class ScreenPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::ResetAppState();
        QString error;
        ASSERT_TRUE(kx::InitProgramValues({}, &error)) << error.toStdString();
        App().ShowSplash = false;
        program = std::make_unique<kx::AppAssembly>();
        program->Start();
    }
    void TearDown() override { program.reset(); }

    kx::frmMain& W() { return program->Window(); }
    kx::frmViewBase* View() { return program->Transfer().DataView(); }
    void Click(kx::LabelButton* button)
    {
        for (int i = 0; i < W().tabstrip->count(); ++i)
            if (W().tabstrip->widget(i)->isAncestorOf(button)) W().tabstrip->setCurrentIndex(i);
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A locator file with positions as the current data file, its view open and read.
    void ViewCurrentFile()
    {
        const QString path = App().DataPath + "/gen.kdf";
        kx::gen::GenOptions o;
        o.records = 2000;
        QString error;
        ASSERT_TRUE(kx::gen::WriteDataFile(path, o, &error)) << error.toStdString();
        kx::SetCurrentDataFile(path);
        Click(W().lblAnalyse);
        ASSERT_TRUE(QTest::qWaitFor([this] { return View() && View()->Ready(); }, 30000));
    }

    kx::test::TempHome home;
    kx::TestServices services;
    std::unique_ptr<kx::AppAssembly> program;
};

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
    ASSERT_EQ(screens[0]->availableGeometry(), QRect(0, 0, 1000, 640));

    // At start the main window stands in the middle of the first screen.
    ASSERT_TRUE(W().isVisible());
    EXPECT_TRUE(FullyOn(&W(), screens[0]));

    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        // The user has put the main window in the lower right corner of the screen.
        const QRect area = screen->availableGeometry();
        W().move(area.right() + 1 - W().frameGeometry().width(), area.bottom() + 1 - W().frameGeometry().height());
        ASSERT_TRUE(FullyOn(&W(), screen));

        // The data view, over the main window; the small screen is narrower than it.
        ViewCurrentFile();
        kx::frmViewBase* view = View();
        EXPECT_TRUE(FullyOn(view, screen));
        EXPECT_TRUE(view->List()->isVisible());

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
    ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
    map->close();
}

} // namespace
