// Writes pictures of the month and day usage pies on a generated file (docs/screenshots); not
// part of the test run.
#include "DataGen.h"
#include "common/Screenshot.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieTx.h"

#include <QApplication>
#include <QDir>

using namespace kx;

int main(int argc, char** argv)
{
    // The QApplication must exist before any window is built.
    QApplication app(argc, argv);
    // The first argument chooses the output folder, and mkpath creates it along with any missing
    // parents.
    const QString out = argc > 1 ? argv[1] : "docs/screenshots";
    QDir().mkpath(out);
    // Builds a store from 20000 generated records of the given kind, with the default log turned
    // off.
    auto load = [](gen::FileKind kind) {
        gen::GenOptions o;
        o.kind = kind;
        o.records = 20000;
        records::LoadOptions lo;
        lo.useDefaultLog = false;
        return records::BuildRecordStore(gen::GenerateDataFile(o), "gen.kdf", lo).store;
    };
    auto loc = load(gen::FileKind::Locator);
    frmPieByMonthMode2 month(loc, 0, 0, nullptr);
    month.show();
    bool ok = kx::test::SaveScreenshot(&month, out + "/chart-locator-month.png");
    frmPieByDayMode day(loc, loc->FirstDate(), nullptr);
    day.show();
    // `&& ok` comes after the call, so every picture is still attempted after an earlier save
    // fails.
    ok = kx::test::SaveScreenshot(&day, out + "/chart-locator-day.png") && ok;
    auto tx = load(gen::FileKind::Transmitter);
    frmPieTx txMonth(tx, tx->FirstDate().year(), tx->FirstDate().month(), nullptr);
    txMonth.show();
    ok = kx::test::SaveScreenshot(&txMonth, out + "/chart-transmitter-month.png") && ok;
    // Exits with 1 if any picture failed to save.
    return ok ? 0 : 1;
}
