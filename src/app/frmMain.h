#pragma once
// The main window: device identity fields, the five tabs, the live monitor and the status line.
// Other windows and areas reach its controls directly, so they are public and keep their names.
#include "app/frmAbout.h"
#include "app/frmPaths.h"
#include "app/frmSplash.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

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

class LabelButton;
class LampShape;
class Logo;

// Lamp colours, as &HBBGGRR values.
inline constexpr quint32 kLampStart = 0x0000FF;        // red
inline constexpr quint32 kLampDisconnected = 0x0000C0; // dark red
inline constexpr quint32 kLampConnected = 0x008000;    // green

// What the main window needs of the areas that are tied to it when the program is put together.
// An unset hook does nothing, and an unset question answers "no" (or "go on" for confirmExit).
struct MainWindowHooks {
    std::function<bool()> mainPortOpen;  // MSComm1
    std::function<bool()> probePortOpen; // MSComm2
    std::function<void()> closeMainPort;
    std::function<void()> closeProbePort;
    // SetConnectedState goes to the owner of the ports: with false it closes whichever is open
    // (ending a scan or connect sequence under way), then calls ShowConnectedState. Unset, no port
    // can be open and the window only switches its controls.
    std::function<void(bool connected)> setConnectedState;
    // Files the program holds open (a data file or capture being written): closed at exit.
    std::function<void()> closeOpenFiles;
    // Asked before the program ends, e.g. while a transfer runs; false keeps it running.
    std::function<bool()> confirmExit;
    // Start-up: open the data file named on the command line (like the "Open" button).
    std::function<void()> openCommandLineFile;
    // Start-up: the update check, automatic = true. Runs in the background; must not block.
    std::function<void(bool automatic)> requestUpdateCheck;
    // Shift, Ctrl and T: the engineering tools window. Unset, a placeholder window opens.
    std::function<void()> showTools;
    // The end of the program. Unset, the event loop is left.
    std::function<void()> endProgram;
};

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    MainWindowHooks hooks;
    // How long the splash window stays up at start-up.
    int splashMs = 3000;

    // The load step, once: migration offer, splash, caption, centring, the window's reset, the window
    // shown, the command-line file and the update check. Called again, it only resets the window.
    void InitMainWindow();
    // What a failed transfer start runs again: the configuration is read again and the window goes
    // back to its start-up state, without a second splash, migration offer or update check.
    void RestartMainWindow();

    // The program's one way to switch between connected and disconnected (see the hook).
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
    // The one way out, from Exit and from the close box. False when confirmExit kept the program.
    bool ExitProgram();

    void ShowAbout();
    void ShowPaths();
    void ShowTools();

    frmAbout* AboutWindow() const { return about_; }
    frmPaths* PathsWindow() const { return paths_; }
    frmSplash* SplashWindow() const { return splash_; }
    QWidget* ToolsPlaceholder() const { return toolsPlaceholder_; }
    QTimer* SplashTimer() { return &splashTimer_; }

    // Outside the tabs
    Logo* Picture1 = nullptr;
    QLabel* lblModel = nullptr;
    QLabel* lblSerialNo = nullptr;
    LabelButton* Label14 = nullptr;
    LampShape* shpMode = nullptr;
    QLabel* lblMonitor = nullptr;
    QLabel* lblStatus = nullptr;
    LabelButton* lblExit = nullptr;
    QTimer tmrSTDLMonitor;
    QTimer tmrGeneral;
    QTabWidget* tabstrip = nullptr;

    // Tab 0 "Connect"
    QGroupBox* frmConnect = nullptr;
    LabelButton* lblrescan = nullptr;
    LabelButton* lblDisconnect = nullptr;
    QComboBox* cboLocators = nullptr;
    QPushButton* cmdManagePorts = nullptr;
    QLabel* lblSelectDevice = nullptr;
    QLabel* lblOr = nullptr;
    QGroupBox* Frame5 = nullptr;
    LabelButton* lblOpenCertFolder = nullptr;

    // Tab 1 "Transfer"
    QGroupBox* Frame2 = nullptr;
    QLabel* lblDTPSelectRange = nullptr;
    QLabel* lblDTPStart = nullptr;
    QLabel* lblDTPEnd = nullptr;
    QDateEdit* dtpStart = nullptr;
    QDateEdit* dtpEnd = nullptr;
    LabelButton* lblDownloadByDate = nullptr;
    QPushButton* cmdDownloadAll = nullptr;
    QLabel* lblDownloadAllOr = nullptr;
    QLabel* lblLastDlDate = nullptr;
    QLabel* lblLastDownloadDate = nullptr;
    QGroupBox* Frame3 = nullptr;
    QCalendarWidget* MonthView1 = nullptr;
    QComboBox* cboTestTimes = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* cmdStop = nullptr;
    QLabel* lblEndError = nullptr;

    // Tab 2 "Analyse"
    QGroupBox* Frame1 = nullptr;
    LabelButton* lblAnalyse = nullptr;
    LabelButton* lblOpenExistingFile = nullptr;
    LabelButton* lblExportCSV = nullptr;
    LabelButton* lblExportKML = nullptr;
    LabelButton* lblGPSPlotter = nullptr;
    QGroupBox* Frame6 = nullptr;
    LabelButton* lblOpenImageFolder = nullptr;

    // Tab 3 "Device Config"
    QGroupBox* frmDeviceSetup = nullptr;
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
    QGroupBox* Frame4 = nullptr;
    LabelButton* lblFolderLocations = nullptr;
    LabelButton* lblChangelog = nullptr;
    LabelButton* lblCheckUpdate = nullptr;
    LabelButton* lblAbout = nullptr;
    QComboBox* cboLanguage = nullptr;
    QCheckBox* chkAdvanced = nullptr;
    LabelButton* lblShowLog = nullptr;

    enum Tab { TabConnect = 0, TabTransfer = 1, TabAnalyse = 2, TabDeviceConfig = 3, TabSettings = 4 };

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
    void ResetMainWindow();
    void OfferDataMigration();
    void ShowSplashForStartup();
    void SetCaption();
    void HandleHotKey(int key, Qt::KeyboardModifiers modifiers);
    void WatchKeys();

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
