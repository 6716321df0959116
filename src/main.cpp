#include "app/AppAssembly.h"
#include "app/frmMain.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "firmware/FirmwareImage.h"
#include "platform/PlainText.h"
#include "platform/QtServices.h"
#include "platform/Services.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kx::GuardLabelsAsWritten(); // before any window, the file dialog's boxes included
    QApplication::setApplicationName("kestrix");
    // Ties the windows to the installed menu entry, so the desktop shows its name and icon.
    QApplication::setDesktopFileName("kestrix-toolkit");
    kx::InstallProductionServices();

    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString error;
    if (!kx::InitProgramValues(args.join(' '), &error)) {
        kx::Svc().prompter->Message(error, "Kestrix Toolkit", kx::Icon::Critical);
        return 1;
    }
    // The carried image's version is compiled into the firmware area alone, beside the image.
    kx::App().EmbeddedFirmwareVersion = kx::CarriedFirmwareImage().version;

    kx::AppAssembly program;
    QObject::connect(&program.Window(), &kx::frmMain::programEnded, &app, &QCoreApplication::quit);
    program.Start();
    return app.exec();
}
