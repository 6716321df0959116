#pragma once
// "Firmware Update...": programs the carried image into an RQ4-range locator over a port of its
// own, shown modally by the firmware version check after the main window has closed its ports.
//
// The window cannot be left while lines are being sent. Closing it otherwise returns to the connect
// sequence (result Rejected); Exit and a successful run end the program (result kEndProgram).
#include "firmware/LoaderExchange.h"
#include "firmware/ReceiveView.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kx {

class frmAboutP : public QDialog {
    Q_OBJECT
public:
    explicit frmAboutP(QWidget* owner);
    QLabel* lblVersion;
    QLabel* lblFVersion;
};

class frmFWUpdate : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEndProgram = 2;

    explicit frmFWUpdate(QWidget* parent = nullptr);
    ~frmFWUpdate() override;

    LoaderExchange exchange;
    QString devicePort; // the port of the connected locator, which the update opens

    QLabel* lblVersion;
    QPushButton* lblProgram;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    std::array<QLabel*, 4> lblRx;
    QProgressBar* ProgressBar1;
    QLabel* Label8;
    QLabel* lblStatus;
    QPushButton* lblAbout;
    QPushButton* lblExit;

    // UPGRADE: checks the carried image, opens the port and runs the exchange.
    void ProgramFirmware();
    bool OpenUpdaterPort();
    void ShowReceivedText(const QByteArray& text);
    void ScrollReceivedLines();
    void ExitUpdater();
    void ShowUpdaterAbout();
    frmAboutP* AboutWindow() const { return about_; }

public slots:
    void reject() override;

private:
    void LoadUpdaterWindow();
    void SetStatus(const QString& text);
    void SetProgramEnabled(bool on);
    void OnStateChanged(LoaderExchange::State s);
    void OnFinished(bool ok, const QString& message);
    void ShowRx();

    ReceiveView view_;
    QPointer<frmAboutP> about_;
};

} // namespace kx
