#pragma once
// The two validation certificates: one A4 page each, drawn with the program's PDF writer.
//
// The system certificate is issued in the maker's name with its contact block, logo and
// signature; the calibration certificate by an approved service centre with the centre's lines
// and logo. Both state the model, serial number, user and the passed self-test's date and time.
#include "certificates/SelfTestRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kx {

class Prompter;

enum class CertificateKind { System, Calibration };

struct CertificateInput {
    QString model;  // lblModel as shown
    QString serial; // lblSerialNo as shown
    QString user;   // txtUser
    bool isTransmitter = false;
    bool isSignalGenerator = false;
    int language = 0;  // item data of cboLanguage; only English (0) is written
    SelfTestTime test; // the passed test the certificate states
    QDateTime made;    // the moment of creation, in the file name

    QString certsFolder;
    QString fontsFolder; // font metrics (.afm); empty: the writer's default
    QString makerLogo;   // logo.jpg of the system certificate
    QString centreLogo;  // logoa.jpg of the calibration certificate
    QString signature;   // s.jpg; a missing file leaves the space blank
    // The centre's lines, 1-based in use: 1 name, 2-4 and 6-7 address (5 is not printed), 8 telephone,
    // 9 fax, 10 e-mail, 11 web address, 12 the logo's link. Missing lines are empty.
    QStringList centreLines;
};

struct CertificateResult {
    bool ok = false;
    QString path;  // the file written, or the one that could not be
    QString error; // why not, for the user
};

// "<serial> System Validation Cert [For 05-12-26 10-15-30][Created 13-12-26 04-55-10].pdf"; the
// serial trimmed and made usable as a file name.
QString CertificateFileName(CertificateKind kind, const QString& serial, const SelfTestTime& test,
                            const QDateTime& made);

// Writes the certificate into the certificates folder under a name no file has yet (a second
// certificate within the same second gets " (2)" before ".pdf") and makes it read-only. A
// certificate that cannot be written shows nothing: why not (missing font metrics, a file that
// cannot be created or written, a document not written whole) is the result's error, for the
// caller's one message. The writer's messages about a certificate that was written go to prompter
// (the program's when null).
CertificateResult WriteCertificate(CertificateKind kind, const CertificateInput& in, Prompter* prompter = nullptr);

} // namespace kx
