// kxgen: writes a generated .kdf data file for tests, benchmarks and screenshots.
#include "DataGen.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Reads the command-line options into a kx::gen::GenOptions, rejects an unknown kind or an
// unreadable start time, and passes the options with the single positional path to
// kx::gen::WriteDataFile. It exits with 2 for bad usage, 1 when writing fails (printing the
// returned error text) and 0 on success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Writes a generated Kestrix data file (.kdf).");
    p.addHelpOption();
    p.addOptions({
        {"kind", "locator, transmitter or generator (default locator).", "kind", "locator"},
        {{"n", "records"}, "Number of records (default 1000).", "n", "1000"},
        {"seed", "Random seed (default 1).", "seed", "1"},
        {"start", "First record's date and time, yyyy-MM-ddThh:mm:ss.", "when", "2023-03-01T08:00:00"},
        {"user", "User name.", "user", "Survey Team"},
        {"model", "Model code (default by kind).", "model"},
        {"serial", "Serial number.", "serial", "10012345"},
        {"awkward-user", "A user name with commas and quotes."},
        {"comments", "Comment lines before the identity line.", "n", "0"},
        {"invalid-every", "An invalid line after every n-th record.", "n", "0"},
        {"out-of-order", "Put the last third of the records first."},
        {"impossible-dates", "Date this many records 31/02.", "n", "0"},
    });
    p.addPositionalArgument("file", "The data file to write.");
    p.process(app);
    // showHelp prints the help and ends the process with code 2, so with no file or several files
    // nothing is written.
    if (p.positionalArguments().size() != 1) p.showHelp(2);

    kx::gen::GenOptions o;
    const QString kind = p.value("kind");
    if (kind == "locator") o.kind = kx::gen::FileKind::Locator;
    else if (kind == "transmitter") o.kind = kx::gen::FileKind::Transmitter;
    else if (kind == "generator") o.kind = kx::gen::FileKind::SignalGenerator;
    else {
        std::fprintf(stderr, "kxgen: unknown kind %s\n", qPrintable(kind));
        return 2;
    }
    // The value is read under the long name "records"; the short "n" answers to the same option.
    // toInt gives 0 for text that is not a number.
    o.records = p.value("records").toInt();
    o.seed = p.value("seed").toUInt();
    // Qt::ISODate accepts the default form "2023-03-01T08:00:00". Text it cannot parse gives an
    // invalid QDateTime, which is rejected just below.
    o.start = QDateTime::fromString(p.value("start"), Qt::ISODate);
    if (!o.start.isValid()) {
        std::fprintf(stderr, "kxgen: bad start %s\n", qPrintable(p.value("start")));
        return 2;
    }
    o.user = p.value("user");
    // "model" has no default value, so it stays empty when the option is not given.
    o.model = p.value("model");
    o.serial = p.value("serial");
    // Flag options carry no value, so only isSet tells whether they appeared.
    o.awkwardUser = p.isSet("awkward-user");
    o.comments = p.value("comments").toInt();
    o.invalidEvery = p.value("invalid-every").toInt();
    o.outOfOrder = p.isSet("out-of-order");
    o.impossibleDates = p.value("impossible-dates").toInt();
    QString error;
    if (!kx::gen::WriteDataFile(p.positionalArguments().front(), o, &error)) {
        std::fprintf(stderr, "kxgen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
