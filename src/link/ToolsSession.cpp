#include "link/ToolsSession.h"

#include "core/AppLog.h"
#include "core/SettingsFile.h"
#include "link/Protocol.h"
#include "platform/SaveFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kx {

namespace {
// sha-256 of the shipped password, used until a setting says otherwise.
const char kDefaultToolsPasswordHash[] = "2bd83560b65ffec0a44fcff95cb87bd82864c20faf4b867e27062311fca3c1a5";

constexpr QByteArrayView kHashKey = "toolspasswordhash::";
constexpr qsizetype kHashDigits = 64;

bool IsHexHash(const QByteArray& v)
{
    return v.size() == kHashDigits && std::all_of(v.begin(), v.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A reply still arriving is dropped past this size: no reply the window reads is near it.
constexpr qsizetype kMaxReply = 256;
} // namespace

QString ToolsPasswordHash(const QString& appDataFolder, QString* problem)
{
    const QString path = appDataFolder + "/tools.cfg";
    // Not a regular file (a folder, a pipe that would wait for a writer) or too large: nothing to
    // read, and no password opens the window.
    SettingsFileRead read = ReadFileToBound(path, kSettingsTextLimit);
    auto refuse = [&](const QString& why) {
        if (problem) *problem = why;
        return QString();
    };
    if (read.outcome == SettingsFileRead::Outcome::Missing) {
        // A link whose file is away (a share not mounted) still says the site set a password.
        if (QFileInfo(path).isSymLink()) return refuse(path + " is not a file that can be read: its link leads nowhere.");
        return QString::fromLatin1(kDefaultToolsPasswordHash);
    }
    if (!read.Read()) return refuse(read.reason);
    QByteArray& bytes = read.bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3); // an editor's UTF-8 byte-order mark
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.size() < kHashKey.size() || line.left(kHashKey.size()).toLower() != kHashKey) continue;
        const QByteArray value = line.mid(kHashKey.size()).trimmed();
        if (IsHexHash(value)) return QString::fromLatin1(value).toLower();
    }
    return refuse(path + " holds no line toolspasswordhash::<" + QString::number(kHashDigits) +
                  " hexadecimal digits>.");
}

bool CheckToolsPassword(const QString& typed, const QString& appDataFolder)
{
    QString problem;
    const QString want = ToolsPasswordHash(appDataFolder, &problem);
    if (want.isEmpty()) {
        // The site meant to set its own password: the shipped one must not stand in for it.
        WriteLog("No password opens the engineering tools window: " + problem);
        return false;
    }
    const QByteArray h = QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(h) == want;
}

QString ToolsUserCharsText(int length) { return "- " + QString::number(32 - length) + " left-"; }

QByteArray SetSerialModelCommand(const QString& serialNo, const QString& model)
{
    return "#SS" + serialNo.leftJustified(8, ' ').toLatin1() + model.leftJustified(8, ' ').toLatin1();
}

QString SetSerialModelProblem(const QString& serialNo, const QString& model)
{
    if (serialNo.trimmed().isEmpty() || model.trimmed().isEmpty())
        return "Not sent: give both the serial number and the model.";
    if (serialNo.contains(',') || model.contains(','))
        return "Not sent: a serial number or model may not hold a comma.";
    return {};
}

ToolsSession::BlockKind ToolsSession::OnBlock(const QByteArray& block)
{
    for (int i = 5; i > 0; --i) monitor[i] = monitor[i - 1];
    monitor[0] = MonitorText(block);
    if (capture_) {
        const QByteArray line = block + "\r\n";
        if (!WriteAll(*capture_, line)) {
            const QString message = "The capture file '" + capture_->fileName() +
                                    "' could not be written: " + AsSentence(WriteFailureText(*capture_)) +
                                    " Capturing has stopped; what was captured before is kept in the file.";
            capture_.reset();
            emit captureFailed(message);
        }
    }
    if (block.startsWith("#X")) {
        reply_ = block;
        replyKind_ = BlockKind::Identity;
    } else if (block.startsWith("#AE")) {
        reply_ = block;
        replyKind_ = BlockKind::DateTime;
    } else if (replyKind_ != BlockKind::Other) {
        reply_ += block;
    } else {
        return BlockKind::Other;
    }
    return ReadReply();
}

ToolsSession::BlockKind ToolsSession::ReadReply()
{
    const BlockKind kind = replyKind_;
    bool read = true, whole = false;
    if (kind == BlockKind::Identity) {
        const auto id = ParseDeviceIdentity(reply_);
        user = DeviceFieldText(id->user);
        model = DeviceFieldText(id->model);
        serialNo = DeviceFieldText(id->serialNo);
        whole = IdentityReplyComplete(reply_);
    } else {
        const ClockReading c = ParseClockReply(reply_);
        read = c.markers; // nothing can be read before both markers are in
        if (read) {
            date = DeviceFieldText(c.dateText);
            time = DeviceFieldText(c.timeText);
        }
        whole = ClockReplyComplete(reply_);
    }
    if (whole || reply_.size() > kMaxReply) {
        reply_.clear();
        replyKind_ = BlockKind::Other;
    }
    return read ? kind : BlockKind::Other;
}

bool ToolsSession::StartCapture(const DeviceFields& shown, const QString& dataPath, QString* error)
{
    EndCapture();
    // The troubleshooting title names no device.
    const QString title = BuildFileTitle("TShoot", DeviceKind::Locator, shown).trimmed();
    QString name = title + ".kdf";
    // Never replace an earlier capture made in the same second.
    for (int n = 2; QFile::exists(dataPath + "/" + name); ++n)
        name = title + " (" + QString::number(n) + ").kdf";
    auto file = std::make_unique<QFile>(dataPath + "/" + name);
    // Unbuffered: each block is in the file as it arrives, and a write that fails says why.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        if (error) *error = "The capture file " + file->fileName() + " cannot be created: " + file->errorString();
        return false;
    }
    capture_ = std::move(file);
    return true;
}

QString ToolsSession::CapturePath() const { return capture_ ? capture_->fileName() : QString(); }

void ToolsSession::EndCapture() { capture_.reset(); }

} // namespace kx
