#pragma once
// Self-test retrieval for the main window: a click on a calendar day asks the device for that
// day's records, the receive handler captures the answer into a file of its own, and the end mark
// (the handler's selfTestCaptured) has the answer read once. A passed test makes a validation
// certificate; a transmitter's several passed tests are listed for the user to pick one.
//
// A capture that never ends, because the device stops answering, powers down or goes away,
// ends by an inactivity timeout or by the link's own loss handling: the user is told, and the
// link is free again for transfers.
#include "certificates/Certificates.h"
#include "certificates/SelfTestCapture.h"
#include "datafile/FileTitle.h"
#include "link/ReceiveHandler.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace kx {

// What the session needs of the program, asked for at each use (the folder settings and the
// connected device may change between queries).
struct SelfTestContext {
    DeviceKind kind = DeviceKind::Locator; // of the connected device
    QString dataPath;      // where the answer is captured
    QString certsPath;     // where the certificates go
    QString appDataFolder; // the logos and the signature
    bool serviceCentreMode = false; // calibration certificates, with the centre's name and lines
    QString serviceCentreName;
    QStringList serviceCentreLines;
};

// What the session needs of the main window.
class SelfTestView {
public:
    virtual ~SelfTestView() = default;
    virtual void SetCalendarEnabled(bool enabled) = 0; // MonthView1
    // cboTestTimes: emptied, disabled, "Choose a time..." shown.
    virtual void ClearTestTimes() = 0;
    // cboTestTimes shown with these entries, nothing chosen.
    virtual void ShowTestTimes(const QStringList& times, bool enabled) = 0;
    virtual void HideTestTimes() = 0;
    // The controls a transfer would hold (Start Transfer, All, the tabs "Connect", "Analyse" and
    // "Device Config"): held while the answer is captured, then back as they were, except those
    // that a disconnect in the meantime has set.
    virtual void HoldTransferControls() = 0;
    virtual void RestoreTransferControls() = 0;
    virtual DeviceFields Shown() const = 0; // lblModel, lblSerialNo, txtUser
    virtual int Language() const = 0;       // item data of the chosen cboLanguage entry
    virtual SelfTestContext Context() const = 0;
    // Whether files may be stored where the context says; when not, the user has been told why.
    virtual bool MayStoreFiles() { return true; }
};

class SelfTestSession : public QObject {
    Q_OBJECT
public:
    enum class EndReason {
        TimedOut,   // nothing arrived for the inactivity time
        PowerDown,  // the device sent its power-down notice
        DeviceGone, // disconnected, unplugged, or the main port closed
        NotSent,    // the query could not be sent
        WriteFailed, // the answer could not be saved (the receive handler has told the user)
        Closing,    // the program ends: nothing is shown
    };

    SelfTestSession(SelfTestView& view, ReceiveHandler& handler, MainPortAccess port, QObject* parent = nullptr);
    ~SelfTestSession() override;

    // A day clicked in MonthView1.
    void SelectSelfTestDate(const QDate& day);
    void QuerySelfTestForDate(const QDate& day);
    // The end mark has arrived: reads the capture once.
    void MonitorSelfTestCapture();
    // An entry of cboTestTimes chosen.
    void SelectSelfTestTime(int index);
    // lblOpenCertFolder.
    void OpenCertificateFolder();
    // Write, protect and open the certificate of the test; false (after telling the user) when it
    // could not be written.
    bool MakeSystemValidationCert(const SelfTestTime& test);
    bool MakeCalibrationValidationCert(const SelfTestTime& test);

    // Something arrived on the main port: the device is still answering.
    void NoteActivity();
    // Ends a capture that will not finish by itself. A capture that is complete but not yet read
    // is read instead.
    void EndCapture(EndReason reason);
    // The device is lost, and the link tells the user in one message: a query under way (or just
    // ended by the disconnect) ends without a message of its own. Returns what the link's message
    // says about it; empty without a query.
    QString EndOnDeviceLost();
    // The device is gone (disconnected, lost) or another one is being taken: the passed tests it
    // answered are forgotten and cboTestTimes is emptied and disabled, so that no certificate is
    // made with one device's test under another's name.
    void ForgetDevice();

    bool Capturing() const { return capturing_; }
    // The capture file of the query under way or the last one, as it was created (it is removed
    // once read).
    QString CapturePath() const { return capturePath_; }
    // The passed tests listed in cboTestTimes, each with its own date and time.
    const std::vector<SelfTestTime>& ListedTests() const { return listed_; }
    QTimer& InactivityTimer() { return inactivity_; }

signals:
    void certificateWritten(const QString& path);
    void readingFinished(kx::SelfTestOutcome outcome);
    void captureEnded(kx::SelfTestSession::EndReason reason);

private:
    bool MakeCertificate(const SelfTestTime& test);
    bool MakeCertificate(CertificateKind kind, const SelfTestTime& test);
    CertificateInput InputFor(const SelfTestTime& test) const;
    void ShowEndMessage();

    SelfTestView& view_;
    ReceiveHandler& handler_;
    MainPortAccess port_;
    QTimer inactivity_;
    bool capturing_ = false;
    QString capturePath_;
    QByteArray dateKey_;
    std::vector<SelfTestTime> listed_;
    bool endMessagePending_ = false;
    EndReason pendingEnd_ = EndReason::TimedOut;
};

} // namespace kx
