#include "core/AppLog.h"

#include "core/AppState.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
// The log stays open between lines; it is opened again only when its path changes or the file
// was removed or replaced meanwhile (the user may delete it while the program runs).
struct OpenLog {
    QFile file;
    QString path;
    bool Usable(const QString& wanted) const
    {
        if (!file.isOpen() || path != wanted) return false;
        const QFileInfo now(wanted);
        return now.exists() && now.size() == file.size();
    }
};

// The log lies in the settings folder, where a named pipe would hold an ordinary open until a
// reader came: it is opened without waiting and written only when it is a regular file. It is
// the program's own name: a link there, dangling or not, is never written through.
bool OpenToAppend(QFile& file, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (const QString problem = OwnFileProblem(path); !problem.isEmpty()) {
        // The log cannot say why it is not written; the standard error can, once for the name.
        static QString told;
        if (told != path) qWarning("The application log %s", qUtf8Printable(problem));
        told = path;
        return false;
    }
    struct stat st {};
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

OpenLog& Log()
{
    static OpenLog log;
    return log;
}
} // namespace

bool WriteLog(const QString& text)
{
    const QString& path = App().LogFilePath;
    if (path.isEmpty()) return false;
    OpenLog& log = Log();
    if (!log.Usable(path)) {
        log.file.close();
        log.file.setFileName(path);
        log.path = path;
        if (!OpenToAppend(log.file, path)) return false;
    }
    const QByteArray bytes = (AppLogLine(Svc().clock->Now(), text) + "\r\n").toUtf8();
    if (log.file.write(bytes) == bytes.size()) return true;
    log.file.close();
    return false;
}

void CloseLog() { Log().file.close(); }

bool Tracing() { return App().DebugMode; }

void TraceLog(const QString& text)
{
    if (Tracing()) WriteLog(text);
}

} // namespace kx
