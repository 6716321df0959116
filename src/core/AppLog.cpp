#include "core/AppLog.h"

#include "core/AppState.h"
#include "platform/Services.h"

#include <QFile>
#include <QLocale>

namespace kx {

namespace {
QString FirstSeparator(const QString& format, const QString& fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != '\'') return QString(c);
    return fallback;
}

QString Two(int v) { return QString::number(v).rightJustified(2, '0'); }
} // namespace

QString DateSeparator() { return FirstSeparator(QLocale::system().dateFormat(QLocale::ShortFormat), "/"); }
QString TimeSeparator() { return FirstSeparator(QLocale::system().timeFormat(QLocale::ShortFormat), ":"); }

QString AppLogLine(const QDateTime& when, const QString& text)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const QString ds = DateSeparator(), ts = TimeSeparator();
    QString line = Two(d.day()) + ds + Two(d.month()) + ds + Two(d.year() % 100) + "  " + Two(t.hour()) + ts +
                   Two(t.minute()) + ts + Two(t.second()) + "  ";
    if (!text.startsWith('^')) line += "     ";
    return line + text;
}

bool WriteLog(const QString& text)
{
    const QString& path = App().LogFilePath;
    if (path.isEmpty()) return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    const QByteArray bytes = (AppLogLine(Svc().clock->Now(), text) + "\r\n").toUtf8();
    return f.write(bytes) == bytes.size();
}

void TraceLog(const QString& text)
{
    if (App().DebugMode) WriteLog(text);
}

} // namespace kx
