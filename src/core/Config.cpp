/*
 * Reads config.cfg into the ten setting slots, turns its "key::value" lines into folder settings
 * and back, builds the data folder tree with its derived paths, and copies folder trees without
 * overwriting. CheckConfig works from the ConfigLines that Configure fills: ReadFolderSettings
 * turns them into the AppState folders, then CreateFolders runs and the five paths are joined.
 * Saving runs the other way: the file is read again as it stands, MergeFolderSettings puts the
 * settings into its lines, and CrLfText gives SaveWholeFile one buffer. CreateFolders and
 * BaseFolderUsable both pass through BaseFolderProblemAt before anything is made or stored.
 */
#include "core/Config.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/SettingsFile.h"
#include "core/Startup.h"
#include "platform/SaveFile.h"
#include "platform/Services.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace kx {

namespace {

// Settings are read only from this many leading lines; ConfigLines is filled from index 1 up to
// this, and index 0 is never used (the array holds 11).
constexpr int kConfigSlots = 10;


// Splits on LF, then drops one CR from each piece, so CRLF and LF files give the same lines:
// "a\r\nb\r\n" splits to "a\r","b\r","" and ends as "a","b". Only one empty last piece is dropped,
// so "a\n\n" keeps a blank second line, and empty bytes give an empty list.
QStringList ReadLines(const QByteArray& bytes)
{
    QStringList lines;
    const QString all = QString::fromUtf8(bytes);
    lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// A problem told in a box and in the log; true when there is none.
bool Reported(const QString& problem)
{
    if (problem.isEmpty()) return true;
    WriteLog(problem);
    Svc().prompter->Message(problem, {}, Icon::Warning);
    return false;
}

// The file's text in one piece, each line ended by CR LF: written with one call instead of a
// string and a write per line.
QByteArray CrLfText(const QStringList& lines)
{
    QString text = lines.join(QStringLiteral("\r\n"));
    // The closing CR LF is added only when there are lines, so an empty list writes an empty file
    // rather than a lone line break.
    if (!lines.isEmpty()) text += QStringLiteral("\r\n");
    return text.toUtf8();
}

} // namespace

// Repeats until none remain, because one pass over "///" leaves "//"; the second pass gives "/".
QString CollapseSeparators(QString p)
{
    while (p.contains("//")) p.replace("//", "/");
    return p;
}

bool Configure(bool installedWhenMissing)
{
    AppState& a = App();
    TraceLog("^ Entered Configure procedure");
    // Both are cleared first, so a failed or repeated call leaves no lines or prompt from an
    // earlier one.
    a.MigrateDataPrompt = false;
    a.ConfigLines.fill(QString());

    SettingsFileRead read = ReadSettingsFile(a.ConfigFilePath, kSettingsTextLimit);
    // A configuration that is no file to read (a pipe, a folder), or that could not be put in
    // place (a full disk), counts as none: the installed settings apply, and the user's path is
    // left as it is.
    const bool own = read.Read();
    // A missing own file falls back to the installed one only when installedWhenMissing is set;
    // any other unreadable outcome always falls back.
    if (!own && !installedWhenMissing && read.outcome == SettingsFileRead::Outcome::Missing) return false;
    if (!own) read = ReadSettingsFile(AssetsDir().isEmpty() ? QString() : AssetsDir() + "/config.cfg", kSettingsTextLimit);
    if (!read.Read()) return false;
    QStringList lines = ReadLines(read.bytes);
    // A Documents folder that is something else (a pipe, a file) is refused as a base folder is,
    // and never written into the configuration: the next start looks again.
    const QString documentsKind = KindAt(a.DocumentsFolder);
    // True when KindAt names nothing at that path or the path is a folder; this decides whether a
    // migration is offered.
    const bool documentsUsable = documentsKind.isEmpty() || QFileInfo(a.DocumentsFolder).isDir();

    int slot = 1;
    for (int i = 0; i < lines.size(); ++i) {
        if (i < kConfigSlots) TraceLog("Configure: LineTemp(a): " + lines[i]);
        // The marker is replaced in the lines themselves before its slot is filled, so both the
        // slot and any rewrite hold the Documents path, even when the marker lies past line ten.
        if (lines[i] == kFirstRunMarker) {
            lines[i] = "basefolder::" + a.DocumentsFolder;
            // Migration is offered only when the file read was the user's own, never the installed
            // copy.
            a.MigrateDataPrompt = own && documentsUsable;
            TraceLog("First run confirmed");
        }
        // Only the first ten lines carry settings; later lines are kept in the file but not read.
        if (i < kConfigSlots && !lines[i].startsWith('\''))
            a.ConfigLines[slot++] = lines[i];
    }

    // Padded with blank lines up to ten before the rewrite, so the file written always has at
    // least the lines that are read.
    if (a.MigrateDataPrompt) {
        while (lines.size() < kConfigSlots) lines << QString();
        for (qsizetype i = 0; i < lines.size(); ++i) TraceLog("Configure : Printing out to config file"); // one per line
        QString reason;
        // A failed rewrite is only logged: Configure still returns true with the replaced line in
        // memory.
        if (!SaveWholeFile(a.ConfigFilePath, CrLfText(lines), &reason))
            WriteLog("Configure: could not rewrite " + a.ConfigFilePath + ": " + reason);
    }
    return true;
}

// "  1 " trims to "1" and gives true, "0.0" gives false, "yes" gives nullopt. The C locale keeps
// the decimal point '.' whatever the user's locale.
std::optional<bool> ParseConfigBool(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare("True", Qt::CaseInsensitive) == 0) return true;
    if (v.compare("False", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double n = QLocale::c().toDouble(v, &ok);
    if (ok) return n != 0.0;
    return std::nullopt;
}

// Plain concatenation with no separator added: each value carries its own slashes, e.g. "/home/u"
// + "/kx" + "/data". Unlike MakeFolder, doubled slashes are not collapsed here.
QString JoinConfigPath(const QString& base, const QString& parent, const QString& sub)
{
    return base + parent + sub;
}

// Only slots 1 to 10 are read, each from its first "::": "data::a::b" sets data to "a::b". A later
// line with the same key wins, unknown keys are passed over, and an unreadable ShowSplash keeps
// the value in start.
FolderSettings ReadFolderSettings(const std::array<QString, 11>& configLines, FolderSettings s)
{
    for (int i = 1; i <= kConfigSlots; ++i) {
        const QString& line = configLines[size_t(i)];
        if (line.isEmpty()) continue;
        const int at = line.indexOf("::");
        if (at < 0) continue;
        const QString key = line.left(at);
        const QString value = line.mid(at + 2);
        TraceLog("Read config file. Element: " + key);
        if (key == "basefolder") s.baseFolder = value;
        else if (key == "parentfolder") s.parentFolder = value;
        else if (key == "data") s.dataFolder = value;
        else if (key == "certs") s.certsFolder = value;
        else if (key == "images") s.imagesFolder = value;
        else if (key == "csv") s.csvFolder = value;
        else if (key == "kml") s.kmlFolder = value;
        else if (key == "ShowSplash") {
            if (auto b = ParseConfigBool(value)) s.showSplash = *b;
        }
    }
    return s;
}

// The braces fill FolderSettings in field order, so a field added or moved there must be matched
// here.
FolderSettings FolderSettingsOf(const AppState& a)
{
    return {a.BaseFolder, a.ParentFolder, a.DataFolder, a.CertsFolder, a.ImagesFolder, a.CSVFolder, a.KMLFolder,
            a.ShowSplash};
}

void ApplyFolderSettings(AppState& a, const FolderSettings& s)
{
    a.BaseFolder = s.baseFolder;
    a.ParentFolder = s.parentFolder;
    a.DataFolder = s.dataFolder;
    a.CertsFolder = s.certsFolder;
    a.ImagesFolder = s.imagesFolder;
    a.CSVFolder = s.csvFolder;
    a.KMLFolder = s.kmlFolder;
    a.ShowSplash = s.showSplash;
}

// Requires Configure to have filled ConfigLines; slots it left empty keep the folder values
// already in AppState.
void CheckConfig()
{
    AppState& a = App();
    TraceLog("^ Entered check_config routine");
    ApplyFolderSettings(a, ReadFolderSettings(a.ConfigLines, FolderSettingsOf(a)));
    // Records the base the paths below are built from, so BaseFolderProblem can tell when a later
    // save under Folder Locations changed BaseFolder.
    a.PathsBaseFolder = a.BaseFolder;
    TraceLog("Calling CreateFolders");
    CreateFolders();
    TraceLog("BaseFolder in CheckConfig: " + a.BaseFolder);
    a.DataPath = JoinConfigPath(a.BaseFolder, a.ParentFolder, a.DataFolder);
    TraceLog("BaseFolder: " + a.BaseFolder);
    TraceLog("ParentFolder: " + a.ParentFolder);
    TraceLog("DataFolder: " + a.DataFolder);
    TraceLog("BaseFolder & ParentFolder & DataFolder: " + a.BaseFolder + a.ParentFolder + a.DataFolder + "/");
    // DataPath is built without a closing '/', while these four get one.
    a.CertsPath = JoinConfigPath(a.BaseFolder, a.ParentFolder, a.CertsFolder) + "/";
    a.ImagesPath = JoinConfigPath(a.BaseFolder, a.ParentFolder, a.ImagesFolder) + "/";
    a.CSVPath = JoinConfigPath(a.BaseFolder, a.ParentFolder, a.CSVFolder) + "/";
    a.KMLPath = JoinConfigPath(a.BaseFolder, a.ParentFolder, a.KMLFolder) + "/";
    TraceLog("BaseFolder: " + a.BaseFolder);
    TraceLog("DataPath: " + a.DataPath);
    TraceLog("CertsPath: " + a.CertsPath);
    TraceLog("ImagesPath: " + a.ImagesPath);
    TraceLog("CSVPath: " + a.CSVPath);
    TraceLog("KMLPath: " + a.KMLPath);
}

bool FolderExists(const QString& path)
{
    // An empty path counts as missing without asking the file system.
    const bool exists = !path.isEmpty() && QFileInfo(path).isDir();
    TraceLog("Folder Exists: " + path + "? " + (exists ? "True" : "False"));
    return exists;
}

bool MakeFolder(const QString& base, const QString& sub)
{
    const QString path = CollapseSeparators(base + sub);
    if (FolderExists(path)) return true;
    // mkpath makes every missing parent too, and succeeds when the folder already exists.
    return QDir().mkpath(path);
}

bool CreateFolders()
{
    AppState& a = App();
    TraceLog("^ Entering CreateFolders");
    TraceLog("Default drive/dir: " + a.BaseFolder);
    // The sub-folders are made under base plus parent, collapsed, so "/home/u/" + "/kx" becomes
    // "/home/u/kx".
    const QString program = CollapseSeparators(a.BaseFolder + a.ParentFolder);
    bool allMade = true;
    // Each failure shows a box naming the program folder rather than the sub-folder that failed,
    // and the remaining folders are still tried.
    auto report = [&] {
        allMade = false;
        Svc().prompter->Message("CreateFolders: There was a folder creation error: \n" + program);
    };
    // Making the tree at a missing chosen base would fill the system disk in place of an unmounted
    // drive; a relative base would put it wherever the program was started.
    if (!Reported(BaseFolderProblemAt(a.BaseFolder))) return false;
    if (!MakeFolder(a.BaseFolder, a.ParentFolder)) report();
    for (const QString* sub : {&a.DataFolder, &a.CertsFolder, &a.ImagesFolder, &a.CSVFolder, &a.KMLFolder})
        if (!MakeFolder(program, *sub)) report();
    return allMade;
}

// Checks in order: a relative base is refused; an existing folder passes; anything else standing
// there is refused, naming its kind; a missing Documents folder passes, since CreateFolders makes
// it; any other missing base is refused.
QString BaseFolderProblemAt(const QString& base)
{
    const AppState& a = App();
    if (!QDir::isAbsolutePath(base))
        return "The base folder \"" + base +
               "\" in the configuration is not a full path (one that starts with /), so it is not used and "
               "nothing is stored. Choose the base folder under Folder Locations, then start the program again.";
    if (QFileInfo(base).isDir()) return {};
    // cleanPath makes "/home/u/Documents/" and "/home/u/Documents" compare equal.
    const bool documents = QDir::cleanPath(base) == QDir::cleanPath(a.DocumentsFolder);
    if (const QString kind = KindAt(base); !kind.isEmpty())
        return "The base folder " + base + (documents ? " (your Documents folder)" : QString()) +
               " is not a folder: it is " + kind +
               ". Nothing is stored, so no transfer or certificate can be saved. Choose another base folder under "
               "Folder Locations, or put a folder in its place, then start the program again.";
    if (documents) return {};
    return "The base folder " + base +
           " does not exist, so nothing is stored: no transfer or certificate can be saved. If it lies on a drive "
           "or network share, connect it and start the program again; or choose another base folder under "
           "Folder Locations.";
}

QString BaseFolderProblem()
{
    const AppState& a = App();
    QString problem = BaseFolderProblemAt(a.PathsBaseFolder);
    // The saved base is named only when it differs from the base the paths were built from.
    if (!problem.isEmpty() && a.BaseFolder != a.PathsBaseFolder)
        problem += " The base folder saved under Folder Locations, " + a.BaseFolder + ", is used from the next start.";
    return problem;
}

bool BaseFolderUsable() { return Reported(BaseFolderProblem()); }

namespace {

// First compares cleaned absolute paths, then canonical ones so a link or another spelling of the
// same folder matches. A destination not yet made has no canonical path and matches only by its
// absolute one.
bool SamePath(const QFileInfo& dir, const QString& guardAbs)
{
    return QDir::cleanPath(dir.absoluteFilePath()) == guardAbs ||
           (!dir.canonicalFilePath().isEmpty() &&
            dir.canonicalFilePath() == QFileInfo(guardAbs).canonicalFilePath());
}

// Copies one file whole through the save helper under a hidden name in the destination, then moves
// it to its name without replacing a file that stands there. False with the reason.
bool CopyWhole(const QString& source, const QString& target, QString& reason)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString();
        return false;
    }
    // A random base-36 name in the target's own folder keeps the final rename on one file system;
    // the dot makes it a hidden name.
    const QString staging =
        QFileInfo(target).path() + "/.~copy-" + QString::number(QRandomGenerator::global()->generate64(), 36);
    QSaveFile out(staging);
    if (!OpenToSave(out)) {
        reason = WriteFailureText(out);
        return false;
    }
    for (;;) {
        // Reads 1 MB at a time; an empty block ends the loop at both end of file and a read error,
        // which the check after the loop tells apart.
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty()) break;
        if (!WriteAll(out, block)) {
            reason = WriteFailureText(out);
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        reason = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        reason = WriteFailureText(out);
        return false;
    }
    // QFile::rename fails when the target exists, so a file made meanwhile by someone else is kept
    // and the staging copy removed.
    if (QFile::rename(staging, target)) return true; // never replaces an existing file
    reason = "The file " + target + " cannot be created.";
    QFile::remove(staging);
    return false;
}

void CopyTree(const QString& source, const QString& destination, const QString& filter,
              const QString& guardAbs, CopyResult& r)
{
    QDir src(source);
    const auto files = src.entryInfoList({filter}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& fi : files) {
        // The destination folder is made only when a matching file is found, so source folders
        // with no match leave no empty folder behind.
        if (!QDir().mkpath(destination)) {
            ++r.failed;
            continue;
        }
        const QString target = destination + "/" + fi.fileName();
        // An existing target is counted as kept and never touched; the rename in CopyWhole refuses
        // it again if it appears meanwhile.
        if (QFileInfo::exists(target)) {
            ++r.kept;
            continue;
        }
        QString reason;
        if (CopyWhole(fi.filePath(), target, reason)) {
            ++r.copied;
        } else {
            ++r.failed;
            // Only the first failure's reason is kept, while every failure is counted.
            if (r.reason.isEmpty()) r.reason = reason;
        }
    }
    // Without QDir::Hidden, neither listing gives dot entries, so a leftover ".~copy-" staging
    // file is never copied.
    const auto dirs = src.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& di : dirs) {
        if (di.fileName().startsWith('.')) continue;
        // The destination may lie inside the source; copying it into itself would never end.
        if (SamePath(di, guardAbs)) continue;
        CopyTree(di.filePath(), destination + "/" + di.fileName(), filter, guardAbs, r);
    }
}

} // namespace

CopyResult CopyFolderTree(const QString& source, const QString& destination, const QString& pattern)
{
    CopyResult r;
    const QFileInfo srcInfo(source);
    // A missing, non-folder or linked source gives all counts zero and no reason.
    if (!srcInfo.isDir() || srcInfo.isSymLink()) return r;
    const QString guardAbs = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    // Copying a folder onto itself does nothing.
    if (SamePath(srcInfo, guardAbs)) return r;
    // "*.*" meant every file where the program came from.
    const QString filter = (pattern == "*.*" || pattern.isEmpty()) ? QStringLiteral("*") : pattern;
    CopyTree(source, destination, filter, guardAbs, r);
    return r;
}

namespace {

// Comment lines start with '\''; the key must be followed directly by "::", so key "data" does not
// match "database::x".
bool IsSettingLine(const QString& line, const QString& key)
{
    // Compared in place: this runs for every line and key, and "key::" built each time would
    // allocate a string per comparison.
    return !line.startsWith('\'') && line.startsWith(key) && QStringView(line).sliced(key.size()).startsWith(u"::");
}

} // namespace

QStringList MergeFolderSettings(const QStringList& oldLines, const FolderSettings& s)
{
    const QList<QPair<QString, QString>> settings = {
        {"basefolder", s.baseFolder}, {"parentfolder", s.parentFolder}, {"data", s.dataFolder},
        {"certs", s.certsFolder},     {"images", s.imagesFolder},       {"csv", s.csvFolder},
        {"kml", s.kmlFolder},         {"ShowSplash", s.showSplash ? "True" : "False"}};

    QStringList out = oldLines;
    int lastSetting = -1;
    QStringList missing;
    // Every line with the key is updated, duplicates included, and lastSetting ends at the
    // furthest of them.
    for (const auto& [key, value] : settings) {
        bool found = false;
        for (int i = 0; i < out.size(); ++i) {
            if (!IsSettingLine(out[i], key)) continue;
            // A line that already says the same stays as written ("ShowSplash::1" is True).
            const bool same = key == QLatin1String("ShowSplash")
                                  ? ParseConfigBool(out[i].mid(key.size() + 2)) == s.showSplash
                                  : out[i].mid(key.size() + 2) == value;
            if (!same) out[i] = key + "::" + value;
            lastSetting = std::max(lastSetting, i);
            found = true;
        }
        if (!found) missing << key + "::" + value;
    }
    // Missing settings go right after the last setting line, or after the leading comment lines
    // when there is none.
    int at = lastSetting + 1;
    if (lastSetting < 0) {
        at = 0;
        while (at < out.size() && out[at].startsWith('\'')) ++at;
    }
    for (const QString& line : missing) out.insert(at++, line);

    // Only the first lines are read: every setting must stand among them.
    bool allRead = true;
    // Example: nine comment lines and no settings put the eight new lines at 9 to 16, so only
    // basefolder lands among the ten that are read and the fallback below is used.
    for (const auto& kv : settings) {
        bool seen = false;
        for (int i = 0; i < std::min<int>(out.size(), kConfigSlots) && !seen; ++i)
            seen = IsSettingLine(out[i], kv.first);
        allRead = allRead && seen;
    }
    if (allRead) return out;
    // The fallback starts from oldLines, not out: all eight settings come first, then every old
    // line that is no setting line, duplicates dropped.
    QStringList first;
    for (const auto& [key, value] : settings) first << key + "::" + value;
    for (const QString& line : oldLines) {
        bool isSetting = false;
        for (const auto& kv : settings) isSetting = isSetting || IsSettingLine(line, kv.first);
        if (!isSetting) first << line;
    }
    return first;
}

namespace {

// The settings the configuration's lines give, read as Configure reads them.
FolderSettings FolderSettingsOfLines(const QStringList& lines, const FolderSettings& start)
{
    std::array<QString, 11> configLines;
    int slot = 1;
    for (int i = 0; i < lines.size() && i < kConfigSlots; ++i) {
        if (lines[i].startsWith('\'')) continue;
        // The marker is read as the Documents base, as Configure reads it, without changing the
        // lines themselves.
        configLines[size_t(slot++)] = lines[i] == kFirstRunMarker ? "basefolder::" + App().DocumentsFolder : lines[i];
    }
    return ReadFolderSettings(configLines, start);
}

} // namespace

std::optional<FolderSettings> FolderSettingsInFile(const FolderSettings& start)
{
    const SettingsFileRead read = ReadFileToBound(App().ConfigFilePath, kSettingsTextLimit);
    if (!read.Read()) return std::nullopt;
    return FolderSettingsOfLines(ReadLines(read.bytes), start);
}

bool SaveBaseFolder(const QString& base, QString* error)
{
    const QString& path = App().ConfigFilePath;
    const SettingsFileRead read = ReadFileToBound(path, kSettingsTextLimit);
    // Only a refused read stops the save; any other outcome goes on with whatever bytes the read
    // gave.
    if (read.outcome == SettingsFileRead::Outcome::Refused) {
        if (error) *error = read.reason;
        return false;
    }
    // Read now, not when the program started: another copy may have saved since.
    const QStringList old = ReadLines(read.bytes);
    // The file's own values override those in use; then only the base is replaced, so the other
    // settings are written back as the file had them.
    FolderSettings s = FolderSettingsOfLines(old, FolderSettingsOf(App()));
    s.baseFolder = base;
    return SaveWholeFile(path, CrLfText(MergeFolderSettings(old, s)), error);
}

bool SaveFolderSettings(const FolderSettings& s, QString* error)
{
    const QString& path = App().ConfigFilePath;
    // The lines kept around the settings; a path that is no file to read is not replaced.
    const SettingsFileRead read = ReadFileToBound(path, kSettingsTextLimit);
    if (read.outcome == SettingsFileRead::Outcome::Refused) {
        if (error) *error = read.reason;
        return false;
    }
    const QStringList old = ReadLines(read.bytes);
    // Unlike SaveBaseFolder, every setting in s is written, whatever the file held.
    return SaveWholeFile(path, CrLfText(MergeFolderSettings(old, s)), error);
}

} // namespace kx
