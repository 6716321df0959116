// fwgen: writes a synthetic firmware image of Extended Tektronix records, for trying the
// programming window against kxsim. It is not firmware and must never go to a real locator.
#include "TekHex.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Writes a synthetic image of Extended Tektronix records (test use only).");
    p.addHelpOption();
    p.addOptions({
        {"records", "Data records (default 5210, the locator image's count).", "n", "5210"},
        {"start", "Start address, hexadecimal.", "hex", "10000"},
        {"seed", "Seed for the data bytes.", "n", "1"},
        {{"o", "output"}, "File to write (default: standard output).", "file"},
    });
    p.process(app);
    bool ok = false;
    const int n = p.value("records").toInt(&ok);
    if (!ok || n < 1 || n > 9999) {
        std::fprintf(stderr, "fwgen: --records wants 1 to 9999\n");
        return 2;
    }
    const auto start = std::uint32_t(p.value("start").toULong(&ok, 16));
    if (!ok) {
        std::fprintf(stderr, "fwgen: cannot read --start\n");
        return 2;
    }
    QByteArray text;
    for (const QByteArray& line : kx::fwgen::SyntheticImage(n, start, p.value("seed").toUInt())) text += line + "\r\n";
    if (!p.isSet("output")) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    // The folder is made when missing, so "-o /tmp/fw/test.hex" works on a fresh machine.
    const QString folder = QFileInfo(p.value("output")).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "fwgen: cannot create the folder %s\n", qPrintable(folder));
        return 1;
    }
    QSaveFile f(p.value("output"));
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        std::fprintf(stderr, "fwgen: cannot write %s\n", qPrintable(p.value("output")));
        return 1;
    }
    return 0;
}
