#pragma once
// The start-up work that needs no window: version texts, user folders, support files,
// configuration and folders.
#include <QHash>
#include <QString>

namespace kx {

// "a.b.c.d" -> "a.b.d": major, minor and revision; the third field is not shown.
QString AppVersionText(const QString& fourPartVersion);

// The folder of the installed support files (assets): KX_ASSETS_DIR when set, else share/kestrix
// found from the program's own folder (installed, or the copy in a build tree). Empty when none.
QString AssetsDir();

// Brings the support files in the folder `to` (AppDataFolder) in line with the installed ones in
// `from`, sub-folders included: a missing file is copied, and a file the program owns is replaced
// when its content differs from the installed copy (an upgrade's map page, scripts, change log).
// Files a user or service centre may replace (IsUserReplaceableSupportFile) are only copied when
// missing. Identical files are not touched. Nothing is written at a name that holds anything but a
// regular file (OwnFileProblem: a symbolic link, dangling or not, a pipe, a folder): it is passed
// over. Failures are logged and the start goes on; the files not put in place are returned
// (relative path, reason).
QHash<QString, QString> InstallSupportFiles(const QString& from, const QString& to);

// The configuration, the centre's logo and signature, and the map's tile address: their copies in
// AppDataFolder belong to the user once there. `relativePath` uses "/" (e.g. "js/tiles.js").
bool IsUserReplaceableSupportFile(const QString& relativePath);

// Reads "servicecentre.cfg" from AppDataFolder: present means service-centre mode, its first line
// is the centre's name, the following lines its text lines.
void LoadServiceCentre();

// Steps up to the temporary file path: program values, folders, support files, configuration.
// Returns false, with a message for the user, when the configuration cannot be read.
bool InitProgramValues(const QString& commandLine, QString* error);

// Reads the configuration, creates the folders and sets the derived paths and the temporary
// file's path. False when the file cannot be read; the paths then stay as they were. With
// installedWhenMissing, a missing configuration means the installed settings (Configure).
bool LoadConfiguration(bool installedWhenMissing = false);

// The old data folder offered for copying on the first run, and whether to ask at all.
QString OldDataFolder();
QString NewDataFolder();
bool ShouldOfferMigration();

struct CopyResult;
// What the user is told when some old data files could not be copied: how many, from where to
// where, why, and that they must be copied by hand (the copy is offered on the first start only).
QString MigrationFailureText(const CopyResult& r);

} // namespace kx
