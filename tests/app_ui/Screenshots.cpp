// Writes a PNG of each tab of the main window, and of the About, folder settings and splash
// windows, into the folder named on the command line. Run under a display (e.g. Xvfb).
#include "common/Screenshot.h"
#include "UiTestSupport.h"

#include "core/Startup.h"
#include "app/frmMain.h"
#include "common/doubles/TestServices.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    kx::test::FreshUser user; // a first start in a throw-away home
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    kx::TestServices svc; // no prompt may wait for an answer
    QString error;
    if (!kx::InitProgramValues({}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    kx::frmMain w;
    w.InitMainWindow();
    // The Transfer and Device Config tabs open once a device is connected; open them to show them.
    w.tabstrip->setTabEnabled(kx::frmMain::TabTransfer, true);
    w.tabstrip->setTabEnabled(kx::frmMain::TabDeviceConfig, true);

    int failures = 0;
    auto save = [&](QWidget* widget, const QString& name) {
        if (!kx::test::SaveScreenshot(widget, out + "/" + name + ".png")) ++failures;
    };
    QTimer::singleShot(300, [&] {
        const char* names[] = {"main-0-connect", "main-1-transfer", "main-2-analyse", "main-3-device-config",
                               "main-4-settings"};
        for (int i = 0; i < w.tabstrip->count(); ++i) {
            w.tabstrip->setCurrentIndex(i);
            save(&w, names[i]);
        }
        w.tabstrip->setCurrentIndex(0);
        if (w.SplashWindow()) save(w.SplashWindow(), "splash");
        w.ShowAbout();
        w.ShowPaths();
        QTimer::singleShot(300, [&] {
            save(w.AboutWindow(), "about");
            save(w.PathsWindow(), "folder-settings");
            app.quit();
        });
    });
    app.exec();
    return failures == 0 ? 0 : 1;
}
