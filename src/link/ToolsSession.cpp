#include "link/ToolsSession.h"

#include "link/Protocol.h"

#include <QCryptographicHash>
#include <QFile>

namespace kx {

namespace {
// sha-256 of the shipped password, used until a setting says otherwise.
const char kDefaultToolsPasswordHash[] = "2bd83560b65ffec0a44fcff95cb87bd82864c20faf4b867e27062311fca3c1a5";

// A field of a block as the window shows it: no fill, no line ends or other control characters.
QString Field(const QByteArray& block, int from1, int to1)
{
    QString s = QString::fromLatin1(block.mid(from1 - 1, to1 - from1 + 1));
    return DeviceFieldText(s.remove('_'));
}
} // namespace

QString ToolsPasswordHash(const QString& appDataFolder)
{
    QFile f(appDataFolder + "/tools.cfg");
    if (f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) { // read whole in one call
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith("toolspasswordhash::")) return QString::fromLatin1(line.mid(19)).toLower();
        }
    }
    return QString::fromLatin1(kDefaultToolsPasswordHash);
}

bool CheckToolsPassword(const QString& typed, const QString& appDataFolder)
{
    const QByteArray h = QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(h) == ToolsPasswordHash(appDataFolder);
}

QString ToolsUserCharsText(int length) { return "- " + QString::number(32 - length) + " left-"; }

QByteArray SetSerialModelCommand(const QString& serialNo, const QString& model)
{
    return "#SS" + serialNo.leftJustified(8, ' ').toLatin1() + model.leftJustified(8, ' ').toLatin1();
}

ToolsSession::BlockKind ToolsSession::OnBlock(const QByteArray& block)
{
    for (int i = 5; i > 0; --i) monitor[i] = monitor[i - 1];
    monitor[0] = MonitorText(block);
    if (capture_) {
        const QByteArray line = block + "\r\n";
        if (capture_->write(line) != line.size() || !capture_->flush()) {
            const QString message = "The capture file '" + capture_->fileName() + "' could not be written (" +
                                    capture_->errorString() +
                                    "). Capturing has stopped; what was captured before is kept in the file.";
            capture_.reset();
            emit captureFailed(message);
        }
    }
    if (block.startsWith("#X")) {
        user = Field(block, 3, 34);
        model = Field(block, 51, 58);
        serialNo = Field(block, 59, 66);
        return BlockKind::Identity;
    }
    if (block.startsWith("#AE")) {
        date = Field(block, 5, 12);
        time = Field(block, 16, 23);
        return BlockKind::DateTime;
    }
    return BlockKind::Other;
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
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error) *error = "The capture file " + file->fileName() + " cannot be created: " + file->errorString();
        return false;
    }
    capture_ = std::move(file);
    return true;
}

QString ToolsSession::CapturePath() const { return capture_ ? capture_->fileName() : QString(); }

void ToolsSession::EndCapture() { capture_.reset(); }

} // namespace kx
