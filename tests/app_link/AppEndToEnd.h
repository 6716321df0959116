#pragma once
// The bench of the end-to-end tests on the real main window: the program's assembly with its
// frmMain (offscreen) in a fresh HOME, simulated devices on pseudo-terminals, and the user's
// clicks and typing. Suites derive from AppEndToEndTest.
#include "common/Controls.h"
#include "common/TempHome.h"
#include "link/LinkEndToEnd.h"

#include "app/AppAssembly.h"
#include "core/StatusLine.h"
#include "core/Startup.h"
#include "app/frmMain.h"
#include "platform/LabelButton.h"
#include "app/ui/LampShape.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace kxtest {

inline const QColor kStartLamp(255, 0, 0);
inline const QColor kDisconnectedLamp(192, 0, 0);
inline const QColor kConnectedLamp(0, 128, 0);
inline const QColor kRed(255, 0, 0);
inline const QColor kDarkGrey(64, 64, 64);

// Its own setting, whatever its parents' (a control on a disabled tab is disabled through the tab).
inline bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

class AppEndToEndTest : public LinkEndToEndTest {
protected:
    void SetUp() override { StartProgram(); }
    void TearDown() override { program.reset(); }

    // Puts the program together and runs its start-up, as main() does with this command line.
    // Called again, it ends the running program first.
    void StartProgram(const QString& commandLine = {})
    {
        program.reset();
        statusHistory.clear();
        statusColours.clear();
        kx::ResetAppState();
        QString error;
        ASSERT_TRUE(kx::InitProgramValues(commandLine, &error)) << error.toStdString();
        kx::App().ShowSplash = false;
        program = std::make_unique<kx::AppAssembly>();
        UseBench(program->Link());
        // The status line's history, as the window writes it and in the colour it had then.
        auto write = kx::Status().writeText;
        kx::Status().writeText = [this, write](const QString& text) {
            write(text);
            statusHistory << text;
            statusColours << StatusColour();
        };
        program->Start();
    }

    kx::LinkController& Link() override { return program->Link(); }
    void Scan() override { Click(W().lblrescan); }

    kx::frmMain& W() { return program->Window(); }
    // One of the window's own controls, by name.
    template <class T>
    T* Control(const char* name)
    {
        return kx::test::Named<T>(W(), name);
    }
    QString StatusShown() { return Control<QLabel>("lblStatus")->text(); }
    QColor StatusColour() { return W().StatusColour(); }
    QColor Lamp() { return W().shpMode->fillColor(); }

    // A click as the user gives it: on the button's tab, and only while the button can be clicked.
    void Click(QWidget* button)
    {
        for (int i = 0; i < W().tabstrip->count(); ++i)
            if (W().tabstrip->widget(i)->isAncestorOf(button)) W().tabstrip->setCurrentIndex(i);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void TypeUser(const QString& text)
    {
        W().txtUser->selectAll();
        if (text.isEmpty()) QTest::keyClick(W().txtUser, Qt::Key_Backspace);
        else QTest::keyClicks(W().txtUser, text);
    }
    // A key pressed on the main window, whichever control has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(W().windowHandle(), key, mods);
    }

    void ExpectConnectedWindow()
    {
        kx::frmMain& w = W();
        EXPECT_EQ(Lamp(), kConnectedLamp);
        EXPECT_TRUE(w.tabstrip->isTabEnabled(kx::frmMain::TabTransfer));
        EXPECT_TRUE(w.tabstrip->isTabEnabled(kx::frmMain::TabDeviceConfig));
        EXPECT_FALSE(w.lblrescan->isEnabled());
        for (QWidget* on : std::initializer_list<QWidget*>{w.lblDisconnect, w.lblDownloadByDate, w.lblSetDate,
                                                           w.lblSetTime, w.lblSetUser, w.txtUser})
            EXPECT_TRUE(on->isEnabled()) << on->metaObject()->className();
    }
    // After a disconnect that closed the port: the device is gone from the window.
    void ExpectDisconnectedWindow()
    {
        kx::frmMain& w = W();
        EXPECT_EQ(Lamp(), kDisconnectedLamp);
        EXPECT_FALSE(w.tabstrip->isTabEnabled(kx::frmMain::TabTransfer));
        EXPECT_FALSE(w.tabstrip->isTabEnabled(kx::frmMain::TabDeviceConfig));
        EXPECT_TRUE(w.lblrescan->isEnabled());
        for (QWidget* off : std::initializer_list<QWidget*>{w.lblDisconnect, w.lblDownloadByDate, w.cmdDownloadAll,
                                                            w.lblSetDate, w.lblSetTime, w.lblSetUser, w.txtUser})
            EXPECT_FALSE(OwnEnabled(off)) << off->metaObject()->className();
        for (QLabel* l : {w.lblModel, w.lblSerialNo, w.lblMonitor}) EXPECT_TRUE(l->text().isEmpty());
        EXPECT_TRUE(w.txtUser->text().isEmpty());
        EXPECT_EQ(w.lblUserChars->text(), "- 32 -");
        EXPECT_FALSE(Link().Ports().mainPort.IsOpen());
        EXPECT_FALSE(Link().Ports().probePort.IsOpen());
        EXPECT_EQ(Link().CurrentPhase(), Phase::Idle);
    }

    kx::test::TempHome home;
    std::unique_ptr<kx::AppAssembly> program;
    QStringList statusHistory;
    QList<QColor> statusColours;
};

} // namespace kxtest
