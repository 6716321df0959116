// Writes PNGs of the locator data view (Day view) and the transmitter data view (All view) on
// generated files into the folder named on the command line (default docs/screenshots).
#include "common/Screenshot.h"
#include "app/ui/Logo.h"
#include "common/doubles/TestServices.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include "DataGen.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
void PutLogo(kx::frmViewBase& w)
{
    auto* l = new QHBoxLayout(w.Picture1);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new kx::Logo(w.Picture1));
    l->addStretch();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    kx::TestServices svc;
    QTemporaryDir dir;

    kx::gen::GenOptions o;
    o.records = 40000;
    o.start = QDateTime(QDate(2024, 3, 4), QTime(8, 0));
    kx::gen::WriteDataFile(dir.path() + "/loc.kdf", o);
    o.kind = kx::gen::FileKind::Transmitter;
    o.records = 3000;
    o.start = QDateTime(QDate(2024, 3, 4), QTime(8, 0));
    kx::gen::WriteDataFile(dir.path() + "/tx.kdf", o);

    // On the heap: the windows free themselves when closed, which quitting does.
    auto& loc = *new kx::frmViewData(nullptr, dir.path() + "/loc.kdf");
    auto& tx = *new kx::frmViewDataTx(nullptr, dir.path() + "/tx.kdf");
    PutLogo(loc);
    PutLogo(tx);
    loc.show();
    tx.show();

    int failures = 0;
    auto save = [&](QWidget* widget, const QString& name) {
        if (!kx::test::SaveScreenshot(widget, out + "/" + name + ".png")) ++failures;
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!loc.Ready() || !tx.Ready()) return;
        poll.stop();
        loc.Option(kx::ViewMode::Day)->click();
        QTimer::singleShot(300, [&] {
            save(&loc, "data-view-locator");
            save(&tx, "data-view-transmitter");
            app.quit();
        });
    });
    poll.start(50);
    app.exec();
    return failures == 0 ? 0 : 1;
}
