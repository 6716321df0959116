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
// large) is logged and passed over: the installed config.cfg is read instead, nothing is
// rewritten and no migration is offered. False when no configuration can be read.
bool Configure();

// Stores the values of ConfigLines, creates the folders and builds the five derived paths.
void CheckConfig();

// Creates the program folder and its five sub-folders; each failure is reported and skipped.
// Returns false when any folder could not be made. A base folder that BaseFolderProblem refuses is
// reported (box and log) and nothing is made.
bool CreateFolders();

// Why nothing may be stored under the configured base folder: a text for the user and the log
// that names it and says what to do, or empty when all is well. Only the Documents folder (the
// default base) is made when missing; a base the user chose that is not there (a drive or share
// not mounted) or is no full path is never made or used.
QString BaseFolderProblem();

// The check at the start of work that stores files (transfers, certificates): false, after the
// box and the log line of BaseFolderProblem, when nothing may be stored.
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

// The configuration text with these settings: each setting's line replaced where it stands and a
// missing one added after the others, every other line (comments, other keys, blank lines) kept.
// When that would leave a setting past the lines that are read, the settings come first.
QStringList MergeFolderSettings(const QStringList& oldLines, const FolderSettings& s);

// Rewrites ConfigFilePath with MergeFolderSettings, whole or not at all. False, with the reason,
// when the file could not be read or written.
bool SaveFolderSettings(const FolderSettings& s, QString* error);

// Parses a "ShowSplash" value: true/false, or a number (non-zero is true); nullopt otherwise.
std::optional<bool> ParseConfigBool(const QString& value);

} // namespace kx
