// The program's settings files, as any bytes can make them, each read as a plain reading of its
// rule says:
// - config.cfg: its lines (LF, a CR before it taken off); the first ten, but those starting with
//   "'", are the configuration lines; the first-run marker becomes the Documents folder and the
//   file is rewritten; "key::value" lines give the folder settings; saving the settings window's
//   values keeps every other line in its order and reads back as those values.
// - tools.cfg: after a UTF-8 byte-order mark at its start, the first line (blanks trimmed)
//   starting "toolspasswordhash::" in any letter case and going on with 64 hexadecimal digits
//   (blanks trimmed) gives the password's hash, in lower case; without one no password opens.
// - update.cfg: the last line starting "updateurl::" (any case) gives the update service's
//   address, trimmed and without closing "/", used only when HTTPS (HTTP only on the loopback).
// - servicecentre.cfg: present means service-centre mode; its first line is the centre's name,
//   the other lines its text lines.
// - user-dirs.dirs: the last line XDG_DOCUMENTS_DIR=VALUE (quotes taken off, "$HOME" for the
//   home folder) gives the Documents folder, cleaned; none gives ~/Documents; an empty value or
//   the file system root gives the home folder.
//
// Byte 0 picks the file (its value modulo 5, in the order above); bit 7 leaves servicecentre.cfg
// out (no file at all). The rest is the file.
#include "FuzzCheck.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/Startup.h"
#include "link/ToolsSession.h"
#include "platform/UserFolders.h"
#include "update/UpdateService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace kx;

namespace {

std::unique_ptr<QTemporaryDir> dir;
QString home;

const QString kDocuments = QStringLiteral("/home/fuzz/Documents");
const char kShippedHash[] = "2bd83560b65ffec0a44fcff95cb87bd82864c20faf4b867e27062311fca3c1a5";
const QStringList kSettingKeys = {"basefolder", "parentfolder", "data", "certs", "images", "csv", "kml", "ShowSplash"};

void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    KX_FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) && f.write(bytes) == bytes.size());
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? f.readAll() : QByteArray();
}

// Lines at LF, a CR at a line's end taken off, no line after a last LF.
QStringList FileLines(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

bool IsSettingLine(const QString& line)
{
    if (line.startsWith('\'')) return false;
    for (const QString& k : kSettingKeys) // "key::" compared in place, with no string made per line
        if (line.startsWith(k) && QStringView(line).sliced(k.size()).startsWith(u"::")) return true;
    return false;
}

QStringList OtherLines(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (!IsSettingLine(l)) out << l;
    return out;
}

bool Same(const FolderSettings& a, const FolderSettings& b)
{
    return a.baseFolder == b.baseFolder && a.parentFolder == b.parentFolder && a.dataFolder == b.dataFolder &&
           a.certsFolder == b.certsFolder && a.imagesFolder == b.imagesFolder && a.csvFolder == b.csvFolder &&
           a.kmlFolder == b.kmlFolder && a.showSplash == b.showSplash;
}

// A ShowSplash value as a plain reading takes it: True or False in any case, or a number in
// plain digits (not zero is true); nullopt for anything else.
std::optional<std::optional<bool>> PlainTruth(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare("true", Qt::CaseInsensitive) == 0) return std::optional<bool>(true);
    if (v.compare("false", Qt::CaseInsensitive) == 0) return std::optional<bool>(false);
    if (v.isEmpty() || v.size() > 9) return std::nullopt;
    for (const QChar c : v)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return std::optional<bool>(v.toInt() != 0);
}

void ConfigFile(const QByteArray& bytes, bool splash)
{
    ResetAppState();
    AppState& a = App();
    a.AppDataFolder = dir->path();
    a.ConfigFilePath = dir->path() + "/config.cfg";
    a.DocumentsFolder = kDocuments;
    Write(a.ConfigFilePath, bytes);
    KX_FUZZ_CHECK(Configure());

    QStringList lines = FileLines(bytes);
    bool firstRun = false;
    for (QString& l : lines)
        if (l == kFirstRunMarker) {
            l = "basefolder::" + kDocuments;
            firstRun = true;
        }
    std::array<QString, 11> expected;
    size_t slot = 1;
    for (int i = 0; i < lines.size() && i < 10; ++i)
        if (!lines[i].startsWith('\'')) expected[slot++] = lines[i];
    KX_FUZZ_CHECK(a.ConfigLines == expected);
    KX_FUZZ_CHECK(a.MigrateDataPrompt == firstRun);
    if (firstRun) {
        while (lines.size() < 10) lines << QString();
        const QByteArray rewritten = (lines.join("\r\n") + "\r\n").toUtf8(); // at least ten lines
        KX_FUZZ_CHECK(Read(a.ConfigFilePath) == rewritten);
    } else {
        KX_FUZZ_CHECK(Read(a.ConfigFilePath) == bytes);
    }

    // The folder settings the lines give.
    const FolderSettings start{"/b", "p/", "d", "c", "i", "v", "k", false};
    FolderSettings want = start;
    bool truthKnown = true;
    for (size_t i = 1; i <= 10; ++i) {
        const QString& l = expected[i];
        const qsizetype at = l.indexOf("::");
        if (at < 0) continue;
        const QString key = l.left(at), value = l.mid(at + 2);
        if (key == "basefolder") want.baseFolder = value;
        else if (key == "parentfolder") want.parentFolder = value;
        else if (key == "data") want.dataFolder = value;
        else if (key == "certs") want.certsFolder = value;
        else if (key == "images") want.imagesFolder = value;
        else if (key == "csv") want.csvFolder = value;
        else if (key == "kml") want.kmlFolder = value;
        else if (key == "ShowSplash") {
            if (const auto t = PlainTruth(value)) {
                if (*t) want.showSplash = **t;
            } else {
                truthKnown = false;
            }
        }
    }
    FolderSettings got = ReadFolderSettings(a.ConfigLines, start);
    if (!truthKnown) want.showSplash = got.showSplash;
    KX_FUZZ_CHECK(Same(got, want));

    // Saving the settings window's values keeps the other lines, in order, and reads back whole.
    const QStringList before = FileLines(Read(a.ConfigFilePath));
    const FolderSettings saved{"/srv/fuzz", "Kestrix/", "Data", "Certificates", "Images", "CSV", "KML", splash};
    QString error;
    KX_FUZZ_CHECK(SaveFolderSettings(saved, &error));
    const QStringList after = FileLines(Read(a.ConfigFilePath));
    KX_FUZZ_CHECK(OtherLines(after) == OtherLines(before));
    KX_FUZZ_CHECK(Configure());
    got = ReadFolderSettings(a.ConfigLines, start);
    KX_FUZZ_CHECK(Same(got, saved));
}

QString PlainLower(const QByteArray& bytes)
{
    QString s = QString::fromLatin1(bytes);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) c = QChar(char16_t(u + 0x20));
    }
    return s;
}

QByteArray TrimBlanks(const QByteArray& b)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype from = 0, to = b.size();
    while (from < to && blank(b[from])) ++from;
    while (to > from && blank(b[to - 1])) --to;
    return b.mid(from, to - from);
}

void ToolsFile(const QByteArray& bytes)
{
    Write(dir->path() + "/tools.cfg", bytes);
    QString want;
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = TrimBlanks(raw);
        const QByteArray value = TrimBlanks(line.mid(19));
        const bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                             return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                         });
        if (PlainLower(line.left(19)) == "toolspasswordhash::" && hex) {
            want = PlainLower(value);
            break;
        }
    }
    KX_FUZZ_CHECK(ToolsPasswordHash(dir->path()) == want);
    for (const QString& typed : {QStringLiteral("Kestrix"), QStringLiteral("fuzz")}) {
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex());
        KX_FUZZ_CHECK(CheckToolsPassword(typed, dir->path()) == (hash == want));
    }
    // Without the file the shipped password applies.
    QFile::remove(dir->path() + "/tools.cfg");
    KX_FUZZ_CHECK(ToolsPasswordHash(dir->path()) == QString::fromLatin1(kShippedHash));
}

void UpdateFile(const QByteArray& bytes)
{
    Write(dir->path() + "/update.cfg", bytes);
    QString base;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = TrimBlanks(raw);
        if (line.size() >= 11 && line.left(11).toLower() == "updateurl::") base = QString::fromUtf8(line.mid(11));
    }
    while (!base.isEmpty() && base.front().isSpace()) base.remove(0, 1);
    while (!base.isEmpty() && base.back().isSpace()) base.chop(1);
    while (base.endsWith('/')) base.chop(1);
    const QUrl url(base);
    const QString scheme = url.scheme().toLower(), host = url.host().toLower();
    const bool allowed = !base.isEmpty() && url.isValid() && !host.isEmpty() &&
                         (scheme == "https" || (scheme == "http" && (host == "localhost" || QHostAddress(host).isLoopback())));
    KX_FUZZ_CHECK(UpdateServiceAddress(dir->path()) == (allowed ? base : QString()));
}

void ServiceCentreFile(const QByteArray& bytes, bool present)
{
    ResetAppState();
    AppState& a = App();
    a.AppDataFolder = dir->path();
    const QString path = dir->path() + "/servicecentre.cfg";
    if (present) Write(path, bytes);
    else QFile::remove(path);
    LoadServiceCentre();
    KX_FUZZ_CHECK(a.ServiceCentreMode == present);
    if (!present) {
        KX_FUZZ_CHECK(a.ServiceCentreName.isEmpty() && a.ServiceCentreLines.isEmpty());
        return;
    }
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (lines.last().isEmpty()) lines.removeLast();
    const QString name = lines.isEmpty() ? QString() : lines.takeFirst();
    KX_FUZZ_CHECK(a.ServiceCentreName == name && a.ServiceCentreLines == lines);
}

void UserDirsFile(const QByteArray& bytes)
{
    Write(home + "/.config/user-dirs.dirs", bytes);
    // A text with a byte order mark of UTF-16 or UTF-32 is read in that encoding: not this reading's.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return;
    QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // How bytes that are not UTF-8 read (an unfinished character at the end, say) is the text
    // stream's own affair: then only what the program adds is checked.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8.decode(text);
    if (decoded.endsWith('\r')) decoded.chop(1); // a CR at the very end ends the last line
    if (utf8.hasError()) {
        const QString docs = XdgUserFolders().GetShellFolder("Personal");
        KX_FUZZ_CHECK(!docs.isEmpty() && docs == QDir::cleanPath(docs) && docs != "/");
        return;
    }
    QString docs = home + "/Documents";
    const QStringList lines = decoded.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A line ends at LF or CR LF; the last line lost its CR above, and only the one.
        if (i + 1 < lines.size() && line.endsWith('\r')) line.chop(1);
        if (!line.startsWith("XDG_")) continue;
        const qsizetype at = line.lastIndexOf("_DIR=");
        if (at < 4 || line.mid(4, at - 4) != QLatin1String("DOCUMENTS")) continue;
        QString value = line.mid(at + 5);
        if (value.size() > 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        if (value.startsWith("$HOME")) value = home + value.mid(5);
        if (value.size() > 1 && value.endsWith('/')) value.chop(1);
        docs = value;
    }
    const QString cleaned = QDir::cleanPath(docs);
    // A relative folder is invalid by the XDG rules: the Documents folder in home instead.
    const QString want = !docs.isEmpty() && QDir::isRelativePath(cleaned) ? home + "/Documents"
                         : docs.isEmpty() || cleaned == "/"               ? home
                                                                          : cleaned;
    KX_FUZZ_CHECK(XdgUserFolders().GetShellFolder("Personal") == want);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    dir = std::make_unique<QTemporaryDir>();
    home = dir->path() + "/home";
    QDir().mkpath(home + "/.config");
    qputenv("HOME", home.toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv(kUpdateUrlVariable);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch ((data[0] & 0x7F) % 5) {
    case 0: ConfigFile(bytes, data[0] & 0x80); break;
    case 1: ToolsFile(bytes); break;
    case 2: UpdateFile(bytes); break;
    case 3: ServiceCentreFile(bytes, !(data[0] & 0x80)); break;
    case 4: UserDirsFile(bytes); break;
    }
    return 0;
}
