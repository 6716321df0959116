#include "app/AppState.h"
#include "app/Startup.h"
#include "app/frmMain.h"
#include "platform/QtServices.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("kestrix");
    QApplication::setApplicationDisplayName("Kestrix Toolkit");
    kx::InstallProductionServices();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString error;
    if (!kx::InitProgramValues(args.join(' '), &error)) {
        QMessageBox::critical(nullptr, "Kestrix Toolkit", error);
        return 1;
    }

    kx::frmMain mainWindow;
    mainWindow.InitMainWindow();
    return app.exec();
}
