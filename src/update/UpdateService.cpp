/*
 * Locates the update service, builds the addresses asked of it, and turns its answers into what
 * the program does next. ReadUpdateServiceSetting prefers the environment variable to the settings
 * file, trims the address and sets aside one WebRequest would refuse. The URL builders append
 * fixed paths and percent-encoded versions to that base. AnswerToCheck maps a check's reply to a
 * box or the update window; ReadLatestVersion fills LatestVersionInfo member by member through
 * Member and AsText; CheckSetupFile weighs a finished download against the digest that reply gave.
 */
#include "update/UpdateService.h"

#include "core/AppLog.h"
#include "core/SettingsFile.h"
#include "update/JsonNumber.h"
#include "update/WebRequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace kx {

namespace {

QString Trimmed(QString base)
{
    base = base.trimmed();
    while (base.endsWith('/')) base.chop(1);
    return base;
}

// The version goes into a query string, so characters such as "&", "+" or a space are
// percent-encoded: "1.2 beta" becomes "1.2%20beta".
QString Encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// A member as text: texts as they are, numbers and true/false in their JSON form.
std::optional<QString> AsText(const JsonValue& v)
{
    using K = JsonValue::Kind;
    // Each numeric kind is read at its own width. Any kind not listed gives nothing, and Member
    // treats that like a missing member.
    switch (v.GetKind()) {
    case K::Text: return v.Text();
    case K::Boolean: return *v.Get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case K::Byte: return QString::number(*v.Get<quint8>());
    case K::Integer: return QString::number(*v.Get<qint16>());
    case K::Long: return QString::number(*v.Get<qint32>());
    case K::Single: return JsonSingleText(*v.Get<float>());
    case K::Double: return JsonDoubleText(*v.Get<double>());
    case K::Currency: return v.Get<JsonCurrency>()->ToText();
    case K::Decimal: return v.Get<JsonDecimal>()->ToText();
    default: return std::nullopt;
    }
}

// One member, read on its own: a missing or unreadable one gives nothing and stops nothing.
std::optional<QString> Member(const JsonBag& bag, const char* name)
{
    // Any std::exception from the lookup or the read counts as a missing member, so one bad member
    // never hides the others.
    try {
        return AsText(bag.Item(JsonKey(name)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QDate IsoDate(const QString& text)
{
    const QString t = text.trimmed();
    // A plain date is tried first. Text with a time part fails that parse and gives its date part
    // through the date-time parse; an invalid result is dropped by the caller.
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate).date();
    return d;
}

} // namespace

UpdateServiceSetting ReadUpdateServiceSetting(const QString& appDataFolder)
{
    QString base;
    // The variable wins whenever it is set, even to an empty value. An empty one gives no service,
    // and the file is not read.
    if (qEnvironmentVariableIsSet(kUpdateUrlVariable)) {
        base = qEnvironmentVariable(kUpdateUrlVariable);
    } else {
        const SettingsFileRead read = ReadSettingsFile(appDataFolder + "/" + kUpdateSettingsFile, kSettingsTextLimit);
        for (const QByteArray& raw : read.bytes.split('\n')) {
            const QByteArray line = raw.trimmed();
            // Every line is read, so the last "updateurl::" line wins. The prefix matches without
            // case; mid(11) skips its 11 characters and keeps the value's own case.
            if (line.toLower().startsWith("updateurl::")) base = QString::fromUtf8(line.mid(11));
        }
    }
    base = Trimmed(base);
    if (base.isEmpty()) return {};
    if (!WebRequest::IsAllowedUrl(QUrl(base))) {
        WriteLog("The update service address " + base + " is not used: it must be an HTTPS address.");
        // The refused address comes back in the second field, for the user's check to name through
        // NotHttpsServiceText.
        return {QString(), base};
    }
    return {base, QString()};
}

QString UpdateServiceAddress(const QString& appDataFolder) { return ReadUpdateServiceSetting(appDataFolder).address; }

QString NotHttpsServiceText(const QString& address)
{
    return "The update service address " + address +
           " is not used because it is not an HTTPS address, so the program cannot check for updates.";
}

QString CheckUpdatesUrl(const QString& base, const QString& appVersion)
{
    return base + "/updates/toolkit/api/check-updates.php?ver=" + Encoded(appVersion);
}

QString LatestVersionUrl(const QString& base) { return base + "/updates/toolkit/api/latest-ver.php"; }

QString ChangeListUrl(const QString& base, const QString& sinceVersion)
{
    return base + "/updates/toolkit/changelog.php?since=" + Encoded(sinceVersion);
}

QString SetupDownloadUrl(const QString& base, const QString& fromVersion)
{
    return base + "/updates/toolkit/download.php?ver=latest&from_ver=" + Encoded(fromVersion);
}

CheckAnswer AnswerToCheck(const QString& id, const QString& value)
{
    // Only the exact text "true" offers an update. Any other reply to an automatic check gives
    // Nothing. A manual check gives UpToDate for "false" and Unavailable for everything else, an
    // empty reply included.
    if (value == QLatin1String("true")) return CheckAnswer::ShowUpdate;
    if (id != QLatin1String(kManualCheck)) return CheckAnswer::Nothing;
    return value == QLatin1String("false") ? CheckAnswer::UpToDate : CheckAnswer::Unavailable;
}

void ReadLatestVersion(JsonBag& bag, const QString& value, LatestVersionInfo& info)
{
    // fileExt is deliberately not cleared here.
    info.ver.clear();
    info.date = QDate();
    info.fileSize.clear();
    info.sha256.clear();
    try {
        bag.SetJSON(value);
    } catch (const std::exception&) {
        // What parsed before the fault stays in the bag and is read below.
    }
    // Member also reads a bag that parsed only partly. A member the new reply lacks stays empty,
    // or keeps its earlier value in the case of fileExt.
    if (auto v = Member(bag, "ver")) info.ver = *v;
    if (auto v = Member(bag, "date")) {
        const QDate d = IsoDate(*v);
        if (d.isValid()) info.date = d;
    }
    if (auto v = Member(bag, "file_size")) info.fileSize = *v;
    if (auto v = Member(bag, "file_ext")) info.fileExt = *v;
    if (auto v = Member(bag, "sha256")) {
        // After trimming, the digest must be exactly 64 hex digits. It is stored lower-case,
        // matching the lower-case hex a download's digest is taken in.
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        const QString digest = v->trimmed();
        if (hex.match(digest).hasMatch()) info.sha256 = digest.toLower();
    }
}

bool IsUsableLatestVersion(const LatestVersionInfo& info)
{
    // "1" and "1.2.30" pass; "1.", ".1" and "v1.2" do not.
    static const QRegularExpression version(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return version.match(info.ver).hasMatch() && IsAllowedSetupExtension(info.fileExt);
}

QString ReleaseDateText(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd/MM/yy")) : QString(); }

bool IsAllowedSetupExtension(const QString& ext)
{
    static const QStringList allowed = {QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("appimage")};
    return allowed.contains(ext.toLower());
}

QString SetupFileName(const QString& downloadPath, const QString& ext) { return downloadPath + " setup." + ext; }

SetupVerdict CheckSetupFile(const DownloadedFile& file, const QString& sha256, const QString& ext)
{
    // The checks run in this order: extension, then whether a digest was given, then the file on
    // disk, and only then the comparison.
    if (!IsAllowedSetupExtension(ext)) return SetupVerdict::BadExtension;
    if (sha256.isEmpty()) return SetupVerdict::NoChecksum;
    const QFileInfo info(file.path);
    // The file must still be there with exactly the byte count that was written while downloading.
    if (file.sha256.isEmpty() || !info.isFile() || info.size() != file.size) return SetupVerdict::Unreadable;
    return file.sha256 == sha256.toLower() ? SetupVerdict::Good : SetupVerdict::Mismatch;
}

void RemoveEarlierDownloads(const QString& folder)
{
    const QDir dir(folder);
    // Hidden and system files matching the prefix are listed too. A removal that fails is passed
    // over.
    const QStringList names =
        dir.entryList({QString::fromLatin1(kDownloadFilePrefix) + "*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) QFile::remove(dir.filePath(name));
}

} // namespace kx
