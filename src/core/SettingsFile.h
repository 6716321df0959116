#pragma once
// Reading the files a user or another program may put in the settings folder (AppData) or beside
// the program: config.cfg, servicecentre.cfg, update.cfg, tools.cfg, the certificate logos and
// signature, the map template. Such a path may name anything: a named pipe blocks an ordinary
// open until a writer comes, a link to /dev/zero never ends, a folder or a huge file is no
// setting. So the file is opened without blocking, used only when it is a regular file, and read
// to a bound.
#include <QByteArray>
#include <QString>

namespace kx {

// Bounds for ReadSettingsFile: a settings text is a few lines; a logo or signature a small picture.
inline constexpr qint64 kSettingsTextLimit = 1 << 20;
inline constexpr qint64 kSettingsImageLimit = 32 << 20;

struct SettingsFileRead {
    enum class Outcome { Read, Missing, Refused };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes; // the whole file when Read
    QString reason;   // when Refused: why, naming the path ("<path> is not a file that can be read: ...")
    bool Read() const { return outcome == Outcome::Read; }
};

// Reads the whole file at path when it is a regular file of at most maxBytes bytes: Missing when
// nothing is there (a dangling link too), Refused with the reason for anything else (a folder, a
// named pipe, a device, a socket, a larger file, an open or read that fails). Never blocks on the
// file, and never reads more than maxBytes + 1 bytes. Logs nothing.
SettingsFileRead ReadFileToBound(const QString& path, qint64 maxBytes);

// The same, and a refusal is logged (WriteLog) with "It is passed over as if it were not there.",
// for the callers that then go on as if the file were missing.
SettingsFileRead ReadSettingsFile(const QString& path, qint64 maxBytes);

} // namespace kx
