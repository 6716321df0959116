#pragma once
// The main window: device identity fields, the five tabs, the live monitor and the status line.
// The controls that the assembly ties to the other areas are public; the rest are the window's
// own. Every control keeps its name, also as its object name.
#include "app/MainWindowHost.h"
#include "app/frmAbout.h"
#include "app/frmPaths.h"
#include "app/frmSplash.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QWindow;

namespace kx {

class ChoiceBox;
class LabelButton;
class LampShape;
class Logo;

// Lamp colours, as &HBBGGRR values.
inline constexpr quint32 kLampStart = 0x0000FF;        // red
inline constexpr quint32 kLampDisconnected = 0x0000C0; // dark red
inline constexpr quint32 kLampConnected = 0x008000;    // green

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The program around the window (not owned); null: the window stands alone.
    void SetHost(MainWindowHost* host) { host_ = host; }
    MainWindowHost* Host() const { return host_; }
    // How long the splash window stays up at start-up.
    int splashMs = 3000;

    // The load step, once: migration offer, splash, caption, centring, the window's reset, the window
    // shown, the command-line file and the update check. Called again, it only resets the window.
    void InitMainWindow();
    // What a failed transfer start runs again: the configuration is read again and the window goes
    // back to its start-up state, without a second splash, migration offer or update check.
    void RestartMainWindow();

    // The program's one way to switch between connected and disconnected (through the host).
    void SetConnectedState(bool connected);
    // The window's part of it: the connected or disconnected control set; portsClosed, when a
    // disconnect has just closed a port, also clears the device fields, turns the lamp dark red
    // and disables the tabs "Transfer" and "Device Config".
    void ShowConnectedState(bool connected, bool portsClosed);
    void EnableTransferControls(bool enabled);
    // The status line's text colour.
    void SetStatusColour(const QColor& colour);
    QColor StatusColour() const;
    void OpenImageFolder();
    void ShowAppLog();
    // The host's question before the program ends; true without a host.
    bool ConfirmExit();
    // Whether the exit still asks the host, or the caller has asked already.
    enum class ExitQuestion { Ask, AlreadyAsked };
    // The one way out, from Exit and from the close box. False when the host kept the program.
    bool ExitProgram(ExitQuestion question = ExitQuestion::Ask);

    void ShowAbout();
    void ShowPaths();
    void ShowTools();

    frmAbout* AboutWindow() const { return about_; }
    frmPaths* PathsWindow() const { return paths_; }
    frmSplash* SplashWindow() const { return splash_; }
    QWidget* ToolsPlaceholder() const { return toolsPlaceholder_; }
    QTimer* SplashTimer() { return &splashTimer_; }

    // The controls the assembly ties to the device link, the transfer, the certificates, the
    // exports, the map, the firmware check and the update check.
    // Outside the tabs
    QLabel* lblModel = nullptr;
    QLabel* lblSerialNo = nullptr;
    LampShape* shpMode = nullptr;
    QLabel* lblMonitor = nullptr;
    QTabWidget* tabstrip = nullptr;

    // Tab 0 "Connect"
    LabelButton* lblrescan = nullptr;
    LabelButton* lblDisconnect = nullptr;
    LabelButton* lblOpenCertFolder = nullptr;

    // Tab 1 "Transfer"
    QDateEdit* dtpStart = nullptr;
    QDateEdit* dtpEnd = nullptr;
    LabelButton* lblDownloadByDate = nullptr;
    QPushButton* cmdDownloadAll = nullptr;
    QCalendarWidget* MonthView1 = nullptr;
    ChoiceBox* cboTestTimes = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblEndError = nullptr;

    // Tab 2 "Analyse"
    LabelButton* lblAnalyse = nullptr;
    LabelButton* lblOpenExistingFile = nullptr;
    LabelButton* lblExportCSV = nullptr;
    LabelButton* lblExportKML = nullptr;
    LabelButton* lblGPSPlotter = nullptr;

    // Tab 3 "Device Config"
    LabelButton* lblSetDate = nullptr;
    LabelButton* lblSetTime = nullptr;
    QLineEdit* txtUser = nullptr;
    QLabel* lblUserChars = nullptr;
    LabelButton* lblSetUser = nullptr;
    QLabel* lblAlarmZoneDepth = nullptr;
    QComboBox* cboAlarmZoneDepth = nullptr;
    LabelButton* lblSetAlarmZoneDepth = nullptr;
    QLabel* lblFirmwareVersion = nullptr;

    // Tab 4 "Settings"
    LabelButton* lblChangelog = nullptr;
    LabelButton* lblCheckUpdate = nullptr;
    QComboBox* cboLanguage = nullptr;

    enum Tab { TabConnect = 0, TabTransfer = 1, TabAnalyse = 2, TabDeviceConfig = 3, TabSettings = 4 };

signals:
    // The end of the program, last thing the exit does; main() leaves its event loop on it.
    void programEnded();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    QWidget* BuildConnectTab();
    QWidget* BuildTransferTab();
    QWidget* BuildAnalyseTab();
    QWidget* BuildDeviceConfigTab();
    QWidget* BuildSettingsTab();
    void NameControls();
    void ResetMainWindow();
    void OfferDataMigration();
    void ShowSplashForStartup();
    void SetCaption();
    void HandleHotKey(int key, Qt::KeyboardModifiers modifiers);
    void WatchKeys();

    // The window's own controls.
    // Outside the tabs
    Logo* Picture1 = nullptr;
    LabelButton* Label14 = nullptr;
    QLabel* lblStatus = nullptr;
    LabelButton* lblExit = nullptr;
    QTimer* tmrGeneral = nullptr;

    // Tab 0 "Connect"
    QGroupBox* frmConnect = nullptr;
    QComboBox* cboLocators = nullptr;
    QPushButton* cmdManagePorts = nullptr;
    QLabel* lblSelectDevice = nullptr;
    QLabel* lblOr = nullptr;
    QGroupBox* Frame5 = nullptr;

    // Tab 1 "Transfer"
    QGroupBox* Frame2 = nullptr;
    QLabel* lblDTPSelectRange = nullptr;
    QLabel* lblDTPStart = nullptr;
    QLabel* lblDTPEnd = nullptr;
    QLabel* lblDownloadAllOr = nullptr;
    QLabel* lblLastDlDate = nullptr;
    QLabel* lblLastDownloadDate = nullptr;
    QGroupBox* Frame3 = nullptr;
    QPushButton* cmdStop = nullptr;

    // Tab 2 "Analyse"
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame6 = nullptr;
    LabelButton* lblOpenImageFolder = nullptr;

    // Tab 3 "Device Config"
    QGroupBox* frmDeviceSetup = nullptr;

    // Tab 4 "Settings"
    QGroupBox* Frame4 = nullptr;
    LabelButton* lblFolderLocations = nullptr;
    LabelButton* lblAbout = nullptr;
    QCheckBox* chkAdvanced = nullptr;
    LabelButton* lblShowLog = nullptr;

    MainWindowHost* host_ = nullptr;
    bool initialised_ = false;
    bool exiting_ = false;
    QPointer<QWindow> watchedWindow_;
    QTimer splashTimer_;
    QPointer<frmAbout> about_;
    QPointer<frmPaths> paths_;
    QPointer<frmSplash> splash_;
    QPointer<QWidget> toolsPlaceholder_;
};

// The program's main window, or null before it exists.
frmMain* MainWindow();

} // namespace kx
