#pragma once
// Shared by the window placement tests: the program started with its main window, a data view
// opened on a generated file, and checks of where a window's frame lies on a screen.
#include "DataGen.h"
#include "app/AppAssembly.h"
#include "app/MainTransfer.h"
#include "app/frmMain.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "platform/CenterForm.h"
#include "platform/LabelButton.h"

#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace kxtest {

inline std::string Text(const QRect& r)
{
    std::ostringstream s;
    s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return s.str();
}

// The frame around the window as the window system tells it now (a widget's own copy of it may lag
// behind on X11); none while the window is not framed.
inline QMargins FrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle()) return {};
    const QMargins m = handle->frameMargins();
    return m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0 ? QMargins() : m;
}
inline QRect FrameOf(const QWidget* window) { return window->geometry().marginsAdded(FrameMargins(window)); }

// The window's frame lies within the free area of the screen.
inline ::testing::AssertionResult FullyOn(const QWidget* window, const QScreen* screen)
{
    const QRect frame = FrameOf(window), area = screen->availableGeometry();
    if (area.contains(frame)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << " at " << Text(frame)
                                         << " is not fully on " << screen->name().toStdString() << " "
                                         << Text(area);
}

// The same for a window of a fixed size larger than the free area: its frame's top left corner on
// it (the title bar can be reached), and as much of it as fits.
inline ::testing::AssertionResult OnAsFarAsItFits(const QWidget* window, const QScreen* screen)
{
    const QRect frame = FrameOf(window), area = screen->availableGeometry();
    if (frame.width() <= area.width() && frame.height() <= area.height()) return FullyOn(window, screen);
    if (frame.topLeft() == kx::KeepInside(frame, area).topLeft()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << window->objectName().toStdString() << " at " << Text(frame)
                                         << " does not start on " << screen->name().toStdString() << " "
                                         << Text(area);
}

// The program started as a user starts it, its main window shown.
class ProgramOnScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::ResetAppState();
        QString error;
        ASSERT_TRUE(kx::InitProgramValues({}, &error)) << error.toStdString();
        kx::App().ShowSplash = false;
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
        const QString path = kx::App().DataPath + "/gen.kdf";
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

} // namespace kxtest
