/*
 * Builds titles for generated files: BuildFileTitle trims the identity, stamps it from the
 * platform clock, picks a prefix by device and a layout by kind, then passes the whole title
 * through CleanFileName.
 */
#include "datafile/FileTitle.h"

#include "platform/Services.h"

namespace kx {

QString CleanFileName(QString text)
{
    text.remove(QChar(0));
    text.replace('/', '-');
    // A leading dot hides the file from the Open dialog and file managers.
    for (qsizetype i = 0; i < text.size() && text[i] == u'.'; ++i) text[i] = u'_';
    return text;
}

DeviceFields TrimmedIdentity(const DeviceFields& shown)
{
    return {shown.model.trimmed(), shown.serialNo.trimmed(), shown.user.trimmed()};
}

QString BuildFileTitle(const QString& kind, DeviceKind device, const DeviceFields& identity, const TitleDates& dates)
{
    const DeviceFields id = TrimmedIdentity(identity);

    // Formatted by hand so that the digits never depend on the locale.
    const QDateTime now = Svc().clock->Now();
    const QDate d = now.date();
    const QTime t = now.time();
    // Pads to two digits: 9 May at 07:03:02 gives "0905", the four-digit year, then "070302".
    auto two = [](int v) { return QString::number(v).rightJustified(2, '0'); };
    const QString stamp = two(d.day()) + two(d.month()) + QString::number(d.year()).rightJustified(4, '0') +
                          two(t.hour()) + two(t.minute()) + two(t.second());

    QString prefix;
    // A locator gets no prefix, so its title starts with the serial number.
    if (device == DeviceKind::SignalGenerator)
        prefix = "G - ";
    else if (device == DeviceKind::Transmitter)
        prefix = "T- ";
    // An empty field still leaves both of its separating spaces.
    const QString who = prefix + id.serialNo + " " + id.model + " " + id.user;

    QString title;
    if (kind == QLatin1String("DD"))
        title = who + " [From " + dates.from + " to " + dates.to + "] [" + stamp + "]";
    else if (kind == QLatin1String("DA"))
        title = who + " [All] [" + stamp + "]";
    else if (kind == QLatin1String("DAY"))
        title = who + " [on " + dates.day + "-" + dates.month + "-" + dates.year + "] [" + stamp + "] [Day]";
    else if (kind == QLatin1String("TShoot"))
        title = "Troubleshoot [] [" + stamp + "]";
    else
        title = prefix;
    return CleanFileName(title);
}

} // namespace kx
