// kxsoak: the randomized transfer campaign. kxsoak [--runs N] [--seed S] [--verbose] [--keep DIR]
#include "Soak.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Reads the options, runs the campaign with its progress lines on stderr, prints the report on
// stdout, and exits with 0 when the totals pass, 1 when they do not and 2 when an option is bad.
int main(int argc, char** argv)
{
    // RunCampaign needs a QCoreApplication, so it must exist before the campaign starts.
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription("Randomized end-to-end transfers against the simulated device, one fault per run.");
    p.addHelpOption();
    p.addOption({"runs", "Number of runs (default 20).", "N", "20"});
    p.addOption({"seed", "Seed of the random choices (default 1); the same seed repeats a campaign.", "S", "1"});
    p.addOption({"verbose", "One line per run."});
    p.addOption({"keep", "Keep the files of failed runs in this folder.", "DIR"});
    p.process(app);

    kx::soak::Options o;
    bool ok1 = false, ok2 = false;
    o.runs = p.value("runs").toInt(&ok1);
    o.seed = p.value("seed").toUInt(&ok2);
    // A non-number fails the conversion, and a negative seed fails toUInt; zero or fewer runs are
    // also refused.
    if (!ok1 || !ok2 || o.runs < 1) {
        std::fprintf(stderr, "--runs needs a positive number and --seed a number\n");
        return 2;
    }
    o.verbose = p.isSet("verbose");
    // Without --keep this is empty, so failed runs leave no files behind.
    o.keepDir = p.value("keep");

    const kx::soak::Totals t = kx::soak::RunCampaign(o, [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    std::fputs(qPrintable(kx::soak::Report(t, o)), stdout);
    return t.Ok() ? 0 : 1;
}
