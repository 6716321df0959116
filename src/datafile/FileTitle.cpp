#include "datafile/FileTitle.h"

#include "core/AppState.h"
#include "platform/Services.h"

namespace kx {

QString CleanFileName(QString text)
{
    text.remove(QChar(0));
    text.replace('/', '-');
    return text;
}

QString BuildFileTitle(const QString& kind, const DeviceFields& shown)
{
    AppState& a = App();
    a.DeviceModel = shown.model.trimmed();
    a.DeviceSerialNo = shown.serialNo.trimmed();
    a.DeviceUser = shown.user.trimmed();

    // Formatted by hand so that the digits never depend on the locale.
    const QDateTime now = Svc().clock->Now();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    const QString stamp = two(d.day()) + two(d.month()) + QString::number(d.year()).rightJustified(4, '0') +
                          two(t.hour()) + two(t.minute()) + two(t.second());

    QString prefix;
    if (a.IsSignalGenerator)
        prefix = "G - ";
    else if (a.IsTransmitter)
        prefix = "T- ";
    const QString identity = prefix + a.DeviceSerialNo + " " + a.DeviceModel + " " + a.DeviceUser;

    QString title;
    if (kind == QLatin1String("DD"))
        title = identity + " [From " + a.TransferFromDate + " to " + a.TransferToDate + "] [" + stamp + "]";
    else if (kind == QLatin1String("DA"))
        title = identity + " [All] [" + stamp + "]";
    else if (kind == QLatin1String("DAY"))
        title = identity + " [on " + a.ChosenDay + "-" + a.ChosenMonth + "-" + a.ChosenYear + "] [" + stamp +
                "] [Day]";
    else if (kind == QLatin1String("TShoot"))
        title = "Troubleshoot [] [" + stamp + "]";
    else
        title = prefix;
    return CleanFileName(title);
}

} // namespace kx
