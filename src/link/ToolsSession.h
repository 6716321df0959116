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

// The password is a setting: "toolspasswordhash::<sha-256 hex>" in tools.cfg in the program's
// AppData folder. Without it, the hash of the password the tools were shipped with applies.
QString ToolsPasswordHash(const QString& appDataFolder);
bool CheckToolsPassword(const QString& typed, const QString& appDataFolder);

// "-32 left-" is the first caption; later ones carry the number with one leading blank.
QString ToolsUserCharsText(int length);

// "#SS", then the serial number and the model, each padded with blanks to 8 characters.
QByteArray SetSerialModelCommand(const QString& serialNo, const QString& model);

class ToolsSession : public QObject {
    Q_OBJECT
public:
    // Opens the capture file in dataPath, named for the "TShoot" kind (CapturePath). False (with a
    // reason) when it cannot be created.
    bool StartCapture(const DeviceFields& shown, const QString& dataPath, QString* error);
    void EndCapture();
    QString CapturePath() const;

    enum class BlockKind { Other, Identity, DateTime };
    // One receive event's block: shown, captured, and read for identity or clock replies.
    BlockKind OnBlock(const QByteArray& block);

    std::array<QString, 6> monitor; // newest in 0
    QString user, model, serialNo, date, time;

signals:
    // The capture file could not be written: capturing has stopped, and what was captured before
    // is kept in the file. message says so for the user.
    void captureFailed(const QString& message);

private:
    std::unique_ptr<QFile> capture_;
};

} // namespace kx
