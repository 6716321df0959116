// A second program on the serial port: opens the port named by its first argument and prints how
// that went (Ok, NotFound, NoPermission, InUse, Failed). With "hold" as its second argument it keeps
// the port open until its standard input ends.
#include "platform/SerialPort.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    kx::SerialPort port;
    const auto r = port.Open(QString::fromLocal8Bit(argv[1]));
    using R = kx::SerialPort::OpenResult;
    const char* name = r == R::Ok ? "Ok"
                       : r == R::NotFound ? "NotFound"
                       : r == R::NoPermission ? "NoPermission"
                       : r == R::InUse ? "InUse"
                                       : "Failed";
    std::printf("%s\n", name);
    std::fflush(stdout);
    if (argc > 2 && QByteArray(argv[2]) == "hold")
        while (std::getchar() != EOF) {
        }
    return 0;
}
