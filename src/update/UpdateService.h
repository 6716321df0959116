#pragma once
// The update service: where it is, the addresses asked, and how its answers are read.
#include "update/JsonBag.h"

#include <QDate>
#include <QString>

namespace kx {

// Environment variable that overrides the configured service address (tests point it at a local
// server).
inline constexpr char kUpdateUrlVariable[] = "KX_UPDATE_URL";
// Settings file in AppDataFolder: a line "updateurl::https://host[/path]".
inline constexpr char kUpdateSettingsFile[] = "update.cfg";

// The service's base address: KX_UPDATE_URL when set, else the setting in update.cfg, without a
// closing "/". Empty when neither gives one or the address is not HTTPS (plain HTTP only on a
// loopback address); such an address is kept as refused, for the user's own check to name.
struct UpdateServiceSetting {
    QString address;
    QString refused;
};
UpdateServiceSetting ReadUpdateServiceSetting(const QString& appDataFolder);
QString UpdateServiceAddress(const QString& appDataFolder);

QString CheckUpdatesUrl(const QString& base, const QString& appVersion);
QString LatestVersionUrl(const QString& base);
QString ChangeListUrl(const QString& base, const QString& sinceVersion);
QString SetupDownloadUrl(const QString& base, const QString& fromVersion);

// Tags of the check's GET.
inline constexpr char kAutoCheck[] = "auto-check";
inline constexpr char kManualCheck[] = "manual-check";

// What a check's answer leads to.
enum class CheckAnswer { ShowUpdate, UpToDate, Unavailable, Nothing };
CheckAnswer AnswerToCheck(const QString& id, const QString& value);

inline const QString kCheckTitle = QStringLiteral("Check for updates");
inline const QString kUpToDateText = QStringLiteral("Your application is up to date.");
inline const QString kUnavailableText = QStringLiteral("Service unavailable or Connection error! Try again later.");
inline const QString kNoServiceText =
    QStringLiteral("No update service is set, so the program cannot check for updates.");
QString NotHttpsServiceText(const QString& address);

// The largest bodies the service's answers may have: the check and the latest version reply are a
// word and a few members; the change list is a page.
inline constexpr qint64 kShortReplyLimit = 8 * 1024;
inline constexpr qint64 kChangePageLimit = 1024 * 1024;

// What is read of the latest version reply. Each member is read on its own; one that is missing or
// unreadable leaves its field empty, except the extension, which an earlier reply may have given.
struct LatestVersionInfo {
    QString ver;
    QDate date;        // "date" as an ISO date (a date and time gives its date)
    QString fileSize;
    QString fileExt;   // kept from an earlier reply when this one has none
    QString sha256;    // lower-case hex digest of the setup download; empty when not given
};
// Reads the reply into the bag and the fields. The digest is never kept from an earlier reply: it
// only vouches for the download it was given with.
void ReadLatestVersion(JsonBag& bag, const QString& value, LatestVersionInfo& info);

// Whether the reply names a version (numbers joined by points) and a setup file type this program
// starts. Any other reply offers nothing to install: the service counts as unavailable.
bool IsUsableLatestVersion(const LatestVersionInfo& info);

// "dd/MM/yy", or empty for no date.
QString ReleaseDateText(const QDate& date);

// The setup file's extension must be one of a few plain words (compared without case).
bool IsAllowedSetupExtension(const QString& ext);
// The downloaded file's new name: the path, " setup." and the extension.
QString SetupFileName(const QString& downloadPath, const QString& ext);

// A finished download: where it is now, how many bytes were written, and their SHA-256 (lower-case
// hex) as it was taken while they arrived.
struct DownloadedFile {
    QString path;
    qint64 size = 0;
    QString sha256;
};
// Whether a downloaded setup file may be started. Unreadable: the file is not there as it was
// written, or no digest was taken. The file itself is not read again.
enum class SetupVerdict { Good, NoChecksum, Mismatch, BadExtension, Unreadable };
SetupVerdict CheckSetupFile(const DownloadedFile& file, const QString& sha256, const QString& ext);
// Removes the files that earlier downloads left in the folder (setup programs kept or refused
// then); other files are left alone.
void RemoveEarlierDownloads(const QString& folder);

} // namespace kx
