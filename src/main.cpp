#include "app/AppAssembly.h"
#include "app/frmMain.h"
#include "core/Startup.h"
#include "platform/QtServices.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("kestrix");
    kx::InstallProductionServices();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString error;
    if (!kx::InitProgramValues(args.join(' '), &error)) {
        QMessageBox::critical(nullptr, "Kestrix Toolkit", error);
        return 1;
    }

    kx::AppAssembly program;
    QObject::connect(&program.Window(), &kx::frmMain::programEnded, &app, &QCoreApplication::quit);
    program.Start();
    return app.exec();
}
