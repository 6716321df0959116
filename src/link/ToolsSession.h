#pragma once
// What the engineering tools window does, without the window: the password check, the live
// monitor, the capture file, reading identity and clock blocks, and the command texts.
#include "datafile/FileTitle.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

namespace kx {

// The password is a setting: a line "toolspasswordhash::<sha-256 hex>" (the key in any letter
// case) in tools.cfg in the program's AppData folder. Without that file, the hash of the password
// the tools were shipped with applies. A tools.cfg that cannot be read or holds no such line gives
// an empty hash, which no password matches, and *problem says why.
QString ToolsPasswordHash(const QString& appDataFolder, QString* problem = nullptr);
// Logs why no password can match when tools.cfg gives none.
bool CheckToolsPassword(const QString& typed, const QString& appDataFolder);

// "-32 left-" is the first caption; later ones carry the number with one leading blank.
QString ToolsUserCharsText(int length);

// "#SS", then the serial number and the model, each padded with blanks to 8 characters.
QByteArray SetSerialModelCommand(const QString& serialNo, const QString& model);
// Why "#SS" must not go out with these texts (empty when it may): an empty field would leave the
// device without a serial number or model, and a comma breaks the identity line of its data files.
QString SetSerialModelProblem(const QString& serialNo, const QString& model);

class ToolsSession : public QObject {
    Q_OBJECT
public:
    // Opens the capture file in dataPath, named for the "TShoot" kind (CapturePath). False (with a
    // reason) when it cannot be created.
    bool StartCapture(const DeviceFields& shown, const QString& dataPath, QString* error);
    void EndCapture();
    QString CapturePath() const;

    enum class BlockKind { Other, Identity, DateTime };
    // One receive event's block: shown, captured, and read for identity or clock replies. A block
    // that begins with "#X" or "#AE" starts a reply, read by the main window's readers; the blocks
    // after it add to it until those readers find it whole. Identity or DateTime says the fields
    // were read again.
    BlockKind OnBlock(const QByteArray& block);

    std::array<QString, 6> monitor; // newest in 0
    QString user, model, serialNo, date, time;

signals:
    // The capture file could not be written: capturing has stopped, and what was captured before
    // is kept in the file. message says so for the user.
    void captureFailed(const QString& message);

private:
    BlockKind ReadReply();

    std::unique_ptr<QFile> capture_;
    QByteArray reply_; // the identity or clock reply still arriving
    BlockKind replyKind_ = BlockKind::Other;
};

} // namespace kx
