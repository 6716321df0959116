#include "core/Startup.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/SettingsFile.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kx {

QString AppVersionText(const QString& fourPartVersion)
{
    const QStringList p = fourPartVersion.split('.');
    auto field = [&](int i) { return i < p.size() ? QString::number(p[i].toInt()) : QStringLiteral("0"); };
    return field(0) + "." + field(1) + "." + field(3);
}

QString AssetsDir()
{
    const QString env = qEnvironmentVariable("KX_ASSETS_DIR");
    if (!env.isEmpty() && QFileInfo(env).isDir()) return env;
    // Installed: <prefix>/bin/kxtoolkit beside <prefix>/share/kestrix. A build tree holds a copy
    // at <build>/share/kestrix, one or two folders above its programs and tests.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    for (int up = 0; up < 4 && !dir.isEmpty(); ++up) {
        const QString candidate = QDir::cleanPath(dir + "/../share/kestrix");
        if (QFileInfo(candidate + "/config.cfg").exists()) return candidate;
        const QString inTree = QDir::cleanPath(dir + "/share/kestrix");
        if (QFileInfo(inTree + "/config.cfg").exists()) return inTree;
        dir = QFileInfo(dir).path();
    }
    return QString();
}

bool IsUserReplaceableSupportFile(const QString& relativePath)
{
    // config.cfg holds the user's folder settings; logoa.jpg and s.jpg are a service centre's own
    // logo and signature; js/tiles.js names the tile service the map page uses.
    static const QStringList kept = {QStringLiteral("config.cfg"), QStringLiteral("logoa.jpg"),
                                     QStringLiteral("s.jpg"), QStringLiteral("js/tiles.js")};
    return kept.contains(relativePath);
}

namespace {

// Whether the two files differ in content; an unreadable file counts as different. The target
// lies in the settings folder and may be anything: it is read no further than the installed size.
bool Differs(const QString& source, const QString& target)
{
    // Sizes are looked at without opening anything: most refreshes end here.
    if (QFileInfo(source).size() != QFileInfo(target).size()) return true;
    constexpr qint64 kSupportFileLimit = 64 << 20;
    const SettingsFileRead a = ReadFileToBound(source, kSupportFileLimit);
    if (!a.Read()) return true;
    const SettingsFileRead b = ReadFileToBound(target, a.bytes.size());
    return !b.Read() || b.bytes != a.bytes;
}

// Writes the installed copy as the target whole, so a failed refresh leaves the old file and a
// failed install no file. False with the reason.
bool WriteInstalledCopy(const QString& source, const QString& target, QString* reason)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.errorString();
        return false;
    }
    return SaveOwnFile(target, in.readAll(), reason);
}

} // namespace

QHash<QString, QString> InstallSupportFiles(const QString& from, const QString& to)
{
    QHash<QString, QString> notInPlace;
    if (from.isEmpty() || to.isEmpty()) return notInPlace;
    const QDir source(from);
    // Sub-folders too (the map page's scripts live in js/).
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString target = to + "/" + relative;
        // A user's own file stays whatever it is, a link to their copy elsewhere included; the
        // readers pass over what is no file to read.
        if (IsUserReplaceableSupportFile(relative) && QFileInfo::exists(target)) continue;
        // Anything but a regular file at the name (a link, dangling or not, a pipe, a device, a
        // folder) is left as it stands: written through, a link would change a file elsewhere.
        if (const QString problem = OwnFileProblem(target); !problem.isEmpty()) {
            WriteLog("Support file " + problem);
            notInPlace.insert(relative, problem);
            continue;
        }
        QString reason;
        if (QFileInfo::exists(target)) {
            if (IsUserReplaceableSupportFile(relative) || !Differs(file, target)) continue;
            if (!WriteInstalledCopy(file, target, &reason)) {
                WriteLog("Could not refresh support file " + target + ": " + reason);
                notInPlace.insert(relative, reason);
            }
            continue;
        }
        QDir().mkpath(QFileInfo(target).path());
        if (!WriteInstalledCopy(file, target, &reason)) {
            WriteLog("Could not install support file " + target + ": " + reason);
            notInPlace.insert(relative, reason);
        }
    }
    return notInPlace;
}

void LoadServiceCentre()
{
    AppState& a = App();
    a.ServiceCentreMode = false;
    a.ServiceCentreName.clear();
    a.ServiceCentreLines.clear();
    const SettingsFileRead read = ReadSettingsFile(a.AppDataFolder + "/servicecentre.cfg", kSettingsTextLimit);
    if (!read.Read()) return;
    QStringList lines = QString::fromUtf8(read.bytes).split('\n');
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    a.ServiceCentreMode = true;
    if (!lines.isEmpty()) a.ServiceCentreName = lines.takeFirst();
    a.ServiceCentreLines = lines;
}

bool InitProgramValues(const QString& commandLine, QString* error)
{
    AppState& a = App();
    a.DebugMode = false;
    a.CommandLine = commandLine;
    a.AppVersion = AppVersionText(QStringLiteral(KX_APP_VERSION));
    a.DocumentsFolder = Svc().folders->GetShellFolder("Personal");
    a.AppDataFolder = Svc().folders->GetShellFolder("AppData") + "/kestrix";
    a.LogFilePath = a.AppDataFolder + "/KXTLog.log";
    a.ConfigFilePath = a.AppDataFolder + "/config.cfg";
    const QHash<QString, QString> notInPlace = InstallSupportFiles(AssetsDir(), a.AppDataFolder);
    if (const QString problem = UserDirsProblem(); !problem.isEmpty())
        WriteLog(problem + " It is passed over as if it were not there.");
    LoadServiceCentre();
    const QString configProblem = notInPlace.value(QStringLiteral("config.cfg"));
    if (!LoadConfiguration(!configProblem.isEmpty())) {
        if (error)
            *error = "The configuration file " + a.ConfigFilePath +
                     (configProblem.isEmpty() ? QStringLiteral(" cannot be read.")
                                              : " could not be put in place: " + AsSentence(configProblem)) +
                     " The program cannot start without it.";
        return false;
    }
    // The installed settings stand in for a configuration that could not be put in place; the
    // log may be on the same full disk, so the user is told.
    if (!configProblem.isEmpty() && !QFileInfo::exists(a.ConfigFilePath))
        Svc().prompter->Message("The configuration file " + a.ConfigFilePath + " could not be put in place: " +
                                    AsSentence(configProblem) + "\nThe program starts with the installed settings.",
                                {}, Icon::Warning);
    return true;
}

bool LoadConfiguration(bool installedWhenMissing)
{
    if (!Configure(installedWhenMissing)) return false;
    CheckConfig();
    App().TempFilePath = App().DataPath + "/~tmp";
    return true;
}

QString OldDataFolder() { return App().DocumentsFolder + App().ParentFolder + "/Data RQ2"; }
QString NewDataFolder() { return App().DocumentsFolder + App().ParentFolder + App().DataFolder; }

bool ShouldOfferMigration() { return App().MigrateDataPrompt && QFileInfo(OldDataFolder()).isDir(); }

QString MigrationFailureText(const CopyResult& r)
{
    // The offer is made on the first start only, so "try again" would promise what never comes.
    QString why = r.reason;
    if (why == WriteFailureText(QFileDevice::ResourceError, {})) why = QStringLiteral("the disk is full.");
    return QString::number(r.failed) + " of the old data files could not be copied from\n" + OldDataFolder() +
           "\nto\n" + NewDataFolder() + ":\n" + AsSentence(why) + "\nThey are still in " + OldDataFolder() +
           ": copy them to " + NewDataFolder() + " yourself.";
}

} // namespace kx
