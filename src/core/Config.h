#pragma once
// The configuration file "config.cfg" and the data folder tree it describes.
#include <QString>

#include <array>
#include <optional>

namespace kx {

// The line an installer leaves so that the first start puts the Documents folder in its place.
inline const QString kFirstRunMarker = QStringLiteral("basefolder::c:\\<user>\\documents");

// Reads ConfigFilePath into ConfigLines, replaces the first-run marker by the Documents folder
// (rewriting the whole file atomically, every line kept) and sets MigrateDataPrompt.
// A ConfigFilePath that is no file to read (ReadSettingsFile: a pipe, a folder, a device, too
// large; logged), or is missing when installedWhenMissing (it could not be put in place), is
// passed over: the installed config.cfg is read instead, nothing is rewritten and no migration is
// offered. So is the rewrite when the Documents folder is something other than a folder. False
// when no configuration can be read.
bool Configure(bool installedWhenMissing = false);

// Stores the values of ConfigLines, creates the folders and builds the five derived paths.
void CheckConfig();

// Creates the program folder and its five sub-folders; each failure is reported and skipped.
// Returns false when any folder could not be made. A BaseFolder that BaseFolderProblemAt refuses
// is reported (box and log) and nothing is made.
bool CreateFolders();

// Why nothing may be stored under the base folder: a text for the user and the log
// that names it and says what to do, or empty when all is well. Only the Documents folder (the
// default base) is made when missing; a base the user chose that is not there (a drive or share
// not mounted) or is no full path, and any base that is something other than a folder (a file,
// a pipe, a device), is never made or used.
QString BaseFolderProblemAt(const QString& base);
// The same for the base folder the paths in use were built from (PathsBaseFolder): a base saved
// since under Folder Locations is used from the next start, and is named too.
QString BaseFolderProblem();

// The check at the start of work that stores files (transfers, certificates, Open Folder): false,
// after the box and the log line of BaseFolderProblem, when nothing may be stored.
bool BaseFolderUsable();

bool FolderExists(const QString& path);

// Creates base + sub (doubled separators collapsed), the whole path, unless it exists.
bool MakeFolder(const QString& base, const QString& sub);

struct CopyResult {
    int copied = 0;
    int kept = 0;   // existing files in the destination, left untouched
    int failed = 0;
    QString reason; // why the first that failed was not copied (a full disk named)
};

// Copies the files of source matching pattern, and its sub-folders, into destination, each whole
// or not at all. Never overwrites, never follows links, never descends into the destination when
// it lies in source.
CopyResult CopyFolderTree(const QString& source, const QString& destination, const QString& pattern);

// Joined folder texts with doubled separators collapsed, as folder creation uses them.
QString CollapseSeparators(QString p);

// Joins base folder, parent folder and a sub-folder as the configuration values stand.
QString JoinConfigPath(const QString& base, const QString& parent, const QString& sub);

// The settings that the folder settings window saves.
struct FolderSettings {
    QString baseFolder, parentFolder, dataFolder, certsFolder, imagesFolder, csvFolder, kmlFolder;
    bool showSplash = false;
};

struct AppState;
// The program's folder settings as they stand, and put back.
FolderSettings FolderSettingsOf(const AppState& a);
void ApplyFolderSettings(AppState& a, const FolderSettings& s);

// The settings that configuration lines 1 to 10 give, starting from `start`: a line
// "key::value" (the key before the first "::") sets that key's setting, a later line the same
// key's again; ShowSplash only with a value that ParseConfigBool reads. Other lines change nothing.
FolderSettings ReadFolderSettings(const std::array<QString, 11>& configLines, FolderSettings start);

// The configuration text with these settings: each setting's line replaced where it stands (kept
// as written when it already says the same, "ShowSplash::1" for True) and a missing one added
// after the others, every other line (comments, other keys, blank lines) kept.
// When that would leave a setting past the lines that are read, the settings come first.
QStringList MergeFolderSettings(const QStringList& oldLines, const FolderSettings& s);

// Rewrites ConfigFilePath with MergeFolderSettings, whole or not at all. False, with the reason,
// when the file could not be read or written.
bool SaveFolderSettings(const FolderSettings& s, QString* error);

// The folder settings config.cfg holds as it stands now, read as Configure reads them, over
// `start` for what it does not say. nullopt when it cannot be read.
std::optional<FolderSettings> FolderSettingsInFile(const FolderSettings& start);

// Changes the base folder in config.cfg as it stands now, and no other setting: the others keep
// the values the file holds (one missing is added with the value in use). Whole or not at all;
// false, with the reason, when the file could not be read or written.
bool SaveBaseFolder(const QString& base, QString* error);

// Parses a "ShowSplash" value: true/false, or a number (non-zero is true); nullopt otherwise.
std::optional<bool> ParseConfigBool(const QString& value);

} // namespace kx
