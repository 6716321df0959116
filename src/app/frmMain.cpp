/*
 * Builds and runs the toolkit's fixed-size main window: a logo row, model and serial fields, five
 * tabs (Connect, Transfer, Analyse, Device Config, Settings), a live monitor, a status line and
 * Exit. The constructor builds and names the controls and hooks the shared StatusLine to
 * lblStatus; the destructor unhooks it. InitMainWindow runs the start-up once (key watch, data
 * migration, splash, caption, reset, show), and any later call goes to RestartMainWindow, which
 * rereads the configuration and resets. Connection state goes through host_ when one is set, and
 * ShowConnectedState then updates the controls. Hot keys are caught by an event filter on the
 * native window, and ExitProgram closes ports, timers and the other windows before emitting
 * programEnded.
 */
#include "app/frmMain.h"

#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/Startup.h"
#include "core/StatusLine.h"
#include "app/frmAbout.h"
#include "app/frmPaths.h"
#include "app/frmSplash.h"
#include "platform/CalendarKeys.h"
#include "platform/CenterForm.h"
#include "platform/ChoiceBox.h"
#include "platform/LabelButton.h"
#include "app/ui/LampShape.h"
#include "app/ui/Logo.h"
#include "link/Protocol.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace kx {

namespace {

// The live main window, returned by MainWindow(); the constructor sets it and the destructor
// clears it only if it still points at that window.
frmMain* g_mainWindow = nullptr;

// Upper bound of the transfer progress bar, applied when the bar is built and again on each reset.
constexpr int kProgressMaximum = 165000;
// Longest user name txtUser accepts; the starting text of lblUserChars repeats this count, so the
// two change together.
constexpr int kUserNameLength = 32;

// Boxed plain label with a 3-pixel margin; callers such as lblModel may replace the size policy
// afterwards.
QLabel* BorderedLabel(QWidget* parent, const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setFrameShape(QFrame::Box);
    l->setFrameShadow(QFrame::Plain);
    l->setMargin(3);
    // Long texts are cut off rather than growing the fixed-size window.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return l;
}

LabelButton* Button(const QString& text, QWidget* parent, int width = 130)
{
    auto* b = new LabelButton(text, parent);
    b->setFixedWidth(width);
    return b;
}

// The hot keys are chords and nothing else: Ctrl+A and Shift+Ctrl+T, with no other modifier
// (keypad and keyboard-group flags aside, which say where the key sits, not what was held).
enum class HotKey { None, About, Tools };

// Keypad and group flags are masked off before the exact comparison: Ctrl+A pressed as a keypad
// key still gives About, but Ctrl+Alt+A or Ctrl+Shift+A gives None, because the extra modifier
// remains.
HotKey HotKeyOf(int key, Qt::KeyboardModifiers mods)
{
    mods &= ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (key == Qt::Key_A && mods == Qt::ControlModifier) return HotKey::About;
    if (key == Qt::Key_T && mods == (Qt::ShiftModifier | Qt::ControlModifier)) return HotKey::Tools;
    return HotKey::None;
}

// Whether the control with the focus takes the key as its own: a text field keeps the chords it
// edits with (select all, copy, paste, undo...). Qt asks the same question before a shortcut may
// take a key.
bool FocusTakesKey(QWidget* focus, int key, Qt::KeyboardModifiers mods)
{
    if (!focus) return false;
    // The event starts ignored, so only a control that accepts it counts as taking the key; a line
    // edit accepts its editing chords this way.
    QKeyEvent ask(QEvent::ShortcutOverride, key, mods);
    ask.ignore();
    QCoreApplication::sendEvent(focus, &ask);
    return ask.isAccepted();
}

} // namespace

// Returns null before the first frmMain is built and after it is destroyed.
frmMain* MainWindow() { return g_mainWindow; }

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    g_mainWindow = this;
    setObjectName("frmMain");
    setWindowTitle("Kestrix Toolkit");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);

    // One-second timer, not started here; ResetMainWindow and ExitProgram stop it.
    tmrGeneral = new QTimer(this);
    tmrGeneral->setInterval(1000);
    splashTimer_.setSingleShot(true);
    // The guard is needed because the splash may already be gone when the single shot fires.
    connect(&splashTimer_, &QTimer::timeout, this, [this] {
        if (splash_) splash_->hide();
    });

    // NameControls dereferences every control pointer, so it has to run after all of them are
    // built.
    BuildControls();
    NameControls();

    StatusLine& status = Status();
    // Both callbacks capture this; the destructor clears them so the shared StatusLine never calls
    // into a destroyed window.
    status.readText = [this] { return lblStatus->text(); };
    status.writeText = [this](const QString& t) { lblStatus->setText(t); };
    ShowLabelsAsWritten(*this);
}

frmMain::~frmMain()
{
    StatusLine& status = Status();
    // The flash timers belong to StatusLine and outlive this window, so they are stopped before
    // its callbacks go.
    status.tmrFlashStatusMessage.stop();
    status.tmrDLStatusFlash.stop();
    status.readText = nullptr;
    status.writeText = nullptr;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    // The splash has no owner, so it goes with the main window here.
    delete splash_.data();
    // Leaves the global alone if another main window has replaced this one.
    if (g_mainWindow == this) g_mainWindow = nullptr;
}

// ---- building the window -------------------------------------------------------------------

void frmMain::BuildControls()
{
    Picture1 = new Logo(this);
    Label14 = new LabelButton("RQx", this, false);
    QFont rq = Label14->font();
    rq.setBold(true);
    rq.setPointSizeF(22);
    Label14->setFont(rq);
    shpMode = new LampShape(this);
    // The lamp starts in the start colour; ShowConnectedState changes it to the disconnected
    // colour when ports close.
    shpMode->setFillColor(BgrColor(kLampStart));

    lblModel = BorderedLabel(this);
    lblSerialNo = BorderedLabel(this);
    for (QLabel* l : {lblModel, lblSerialNo}) {
        // Replaces BorderedLabel's ignored width with a fixed 120 pixels for these two fields.
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        l->setFixedWidth(120);
    }

    // Other code addresses tabs by index (TabConnect, TabTransfer, TabDeviceConfig), so the order
    // of these calls has to match those values.
    tabstrip = new QTabWidget(this);
    tabstrip->addTab(BuildConnectTab(), "Connect");
    tabstrip->addTab(BuildTransferTab(), "Transfer");
    tabstrip->addTab(BuildAnalyseTab(), "Analyse");
    tabstrip->addTab(BuildDeviceConfigTab(), "Device Config");
    tabstrip->addTab(BuildSettingsTab(), "Settings");

    lblMonitor = BorderedLabel(this);
    lblMonitor->setFixedHeight(44);
    lblMonitor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblStatus = BorderedLabel(this, "Ready...");
    lblStatus->setToolTip("Shows the current activity status of the");
    lblExit = Button("Exit", this, 100);

    auto* top = new QHBoxLayout;
    top->addWidget(Picture1);
    top->addStretch();
    top->addWidget(Label14);
    top->addSpacing(8);
    top->addWidget(shpMode);

    auto* identity = new QHBoxLayout;
    identity->addWidget(new QLabel("Model:", this));
    identity->addWidget(lblModel);
    identity->addSpacing(16);
    identity->addWidget(new QLabel("Serial No:", this));
    identity->addWidget(lblSerialNo);
    identity->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(lblExit);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(6);
    v->addLayout(top);
    v->addLayout(identity);
    v->addWidget(tabstrip);
    v->addWidget(new QLabel("Live Monitor", this));
    v->addWidget(lblMonitor);
    v->addWidget(new QLabel("Status", this));
    v->addWidget(lblStatus);
    v->addLayout(bottom);

    // The size is taken from the layout's preferred size, at least 600 wide, and is then fixed;
    // hidden widgets add nothing to it unless they keep their space.
    setFixedSize(sizeHint().expandedTo(QSize(600, 0)));

    // Clicking the RQx label turns DebugMode on for the session, and nothing in this window turns
    // it off.
    connect(Label14, &LabelButton::clicked, this, [] { App().DebugMode = true; });
    // These controls are made by the tab builders above, so the connections come after the addTab
    // calls.
    connect(lblAbout, &LabelButton::clicked, this, &frmMain::ShowAbout);
    connect(lblFolderLocations, &LabelButton::clicked, this, &frmMain::ShowPaths);
    connect(chkAdvanced, &QCheckBox::toggled, this, [this](bool on) {
        lblShowLog->setVisible(on);
        lblShowLog->setEnabled(on);
    });
    connect(lblShowLog, &LabelButton::clicked, this, &frmMain::ShowAppLog);
    connect(lblOpenImageFolder, &LabelButton::clicked, this, &frmMain::OpenImageFolder);
    // Goes through a lambda because clicked cannot supply ExitProgram's argument, so its default
    // is used.
    connect(lblExit, &LabelButton::clicked, this, [this] { ExitProgram(); });
}

void frmMain::NameControls()
{
    // Object names are the controls' names, for accessibility tools and for tests.
    const std::pair<QObject*, const char*> named[] = {
        {Picture1, "Picture1"}, {lblModel, "lblModel"}, {lblSerialNo, "lblSerialNo"}, {Label14, "Label14"},
        {shpMode, "shpMode"}, {lblMonitor, "lblMonitor"}, {lblStatus, "lblStatus"}, {lblExit, "lblExit"},
        {tmrGeneral, "tmrGeneral"}, {tabstrip, "tabstrip"},
        {frmConnect, "frmConnect"}, {lblrescan, "lblrescan"}, {lblDisconnect, "lblDisconnect"},
        {cboLocators, "cboLocators"}, {cmdManagePorts, "cmdManagePorts"}, {lblSelectDevice, "lblSelectDevice"},
        {lblOr, "lblOr"}, {Frame5, "Frame5"}, {lblOpenCertFolder, "lblOpenCertFolder"}, {Frame2, "Frame2"},
        {lblDTPSelectRange, "lblDTPSelectRange"}, {lblDTPStart, "lblDTPStart"}, {lblDTPEnd, "lblDTPEnd"},
        {dtpStart, "dtpStart"}, {dtpEnd, "dtpEnd"}, {lblDownloadByDate, "lblDownloadByDate"},
        {cmdDownloadAll, "cmdDownloadAll"}, {lblDownloadAllOr, "lblDownloadAllOr"}, {lblLastDlDate, "lblLastDlDate"},
        {lblLastDownloadDate, "lblLastDownloadDate"}, {Frame3, "Frame3"}, {MonthView1, "MonthView1"},
        {cboTestTimes, "cboTestTimes"}, {ProgressBar1, "ProgressBar1"}, {cmdStop, "cmdStop"},
        {lblEndError, "lblEndError"}, {Frame1, "Frame1"}, {lblAnalyse, "lblAnalyse"},
        {lblOpenExistingFile, "lblOpenExistingFile"}, {lblExportCSV, "lblExportCSV"}, {lblExportKML, "lblExportKML"},
        {lblGPSPlotter, "lblGPSPlotter"}, {Frame6, "Frame6"}, {lblOpenImageFolder, "lblOpenImageFolder"},
        {frmDeviceSetup, "frmDeviceSetup"}, {lblSetDate, "lblSetDate"}, {lblSetTime, "lblSetTime"},
        {txtUser, "txtUser"}, {lblUserChars, "lblUserChars"}, {lblSetUser, "lblSetUser"},
        {lblAlarmZoneDepth, "lblAlarmZoneDepth"}, {cboAlarmZoneDepth, "cboAlarmZoneDepth"},
        {lblSetAlarmZoneDepth, "lblSetAlarmZoneDepth"}, {lblFirmwareVersion, "lblFirmwareVersion"},
        {Frame4, "Frame4"}, {lblFolderLocations, "lblFolderLocations"}, {lblChangelog, "lblChangelog"},
        {lblCheckUpdate, "lblCheckUpdate"}, {lblAbout, "lblAbout"}, {cboLanguage, "cboLanguage"},
        {chkAdvanced, "chkAdvanced"}, {lblShowLog, "lblShowLog"},
    };
    // Each pair is named from its string; any null entry in the list would crash here.
    for (const auto& [control, name] : named) control->setObjectName(QString::fromLatin1(name));

    // What accessibility tools say for the fields; without it they say the frame's title.
    const std::pair<QWidget*, const char*> spoken[] = {
        {dtpStart, "From"}, {dtpEnd, "To"}, {cboTestTimes, "Test time"}, {txtUser, "User"},
        {cboAlarmZoneDepth, "Alarm zone depth"}, {cboLanguage, "Language"}, {chkAdvanced, "Advanced"}};
    for (const auto& [field, name] : spoken) field->setAccessibleName(QString::fromLatin1(name));
    // The labels beside them label them to accessibility tools too: on Linux that is the only
    // name a combo box has besides its value.
    lblDTPStart->setBuddy(dtpStart);
    lblDTPEnd->setBuddy(dtpEnd);
    lblAlarmZoneDepth->setBuddy(cboAlarmZoneDepth);
    NameCalendar(*MonthView1, "Certificate date");
}

QWidget* frmMain::BuildConnectTab()
{
    // The page has no parent until addTab takes it.
    auto* page = new QWidget;
    frmConnect = new QGroupBox("Scan for a Device", page);
    lblrescan = Button("Scan", frmConnect);
    lblDisconnect = Button("Disconnect", frmConnect);
    lblSelectDevice = new QLabel("Select a device", frmConnect);
    cboLocators = new QComboBox(frmConnect);
    cboLocators->setPlaceholderText("Choose...");
    lblOr = new QLabel("Or", frmConnect);
    cmdManagePorts = new QPushButton("Manage", frmConnect);
    // The device picker starts hidden and disabled, and nothing in this file shows it.
    for (QWidget* w : std::initializer_list<QWidget*>{lblSelectDevice, cboLocators, lblOr, cmdManagePorts}) {
        w->setEnabled(false);
        w->hide();
    }
    auto* g = new QGridLayout(frmConnect);
    g->addWidget(new QLabel("Scan for a Device", frmConnect), 0, 0, 1, 3);
    g->addWidget(lblrescan, 1, 0);
    g->addWidget(lblDisconnect, 1, 1);
    g->addWidget(lblSelectDevice, 2, 0);
    g->addWidget(cboLocators, 2, 1);
    g->addWidget(lblOr, 3, 0);
    g->addWidget(cmdManagePorts, 3, 1);
    // The empty third column takes spare width, so the buttons stay at the left.
    g->setColumnStretch(2, 1);

    Frame5 = new QGroupBox("System Validation Certificate", page);
    lblOpenCertFolder = Button("Open Folder", Frame5);
    auto* f5 = new QHBoxLayout(Frame5);
    f5->addWidget(lblOpenCertFolder);
    f5->addStretch();

    auto* v = new QVBoxLayout(page);
    v->addWidget(frmConnect);
    v->addWidget(Frame5);
    v->addStretch();
    return page;
}

QWidget* frmMain::BuildTransferTab()
{
    auto* page = new QWidget;
    Frame2 = new QGroupBox("Transfer", page);
    lblDTPSelectRange = new QLabel("Select range:", Frame2);
    lblDTPStart = new QLabel("From:", Frame2);
    lblDTPEnd = new QLabel("To:", Frame2);
    dtpStart = new QDateEdit(Frame2);
    dtpEnd = new QDateEdit(Frame2);
    for (QDateEdit* d : {dtpStart, dtpEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("dd/MM/yy");
        // Devices write two-digit years, read as 2000-2099.
        d->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    }
    lblDownloadByDate = Button("Start Transfer", Frame2);
    cmdDownloadAll = new QPushButton("All", Frame2);
    lblDownloadAllOr = new QLabel("OR", Frame2);
    lblLastDlDate = new QLabel("Last Download Date:", Frame2);
    lblLastDownloadDate = new QLabel(Frame2);
    // These start hidden; ResetMainWindow and ShowConnectedState change their enabled state but
    // never show them.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdDownloadAll, lblDownloadAllOr, lblLastDlDate, lblLastDownloadDate})
        w->hide();
    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(lblDTPSelectRange, 0, 0, 1, 2);
    g2->addWidget(lblDTPStart, 1, 0);
    g2->addWidget(dtpStart, 1, 1);
    g2->addWidget(lblDTPEnd, 2, 0);
    g2->addWidget(dtpEnd, 2, 1);
    g2->addWidget(lblDownloadByDate, 3, 0, 1, 2, Qt::AlignLeft);
    g2->addWidget(lblDownloadAllOr, 4, 0);
    g2->addWidget(cmdDownloadAll, 4, 1);
    g2->addWidget(lblLastDlDate, 5, 0);
    g2->addWidget(lblLastDownloadDate, 5, 1);
    // An empty stretching row below the last control keeps the rows packed at the top.
    g2->setRowStretch(6, 1);

    Frame3 = new QGroupBox("System Validation Certificate", page);
    MonthView1 = new QCalendarWidget(Frame3);
    MonthView1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthView1->setFixedSize(250, 170);
    // Enter or Space on a day asks for its tests, as a click does.
    ClickDaysByKey(*MonthView1);
    // A time chosen writes its certificate: moving through the list writes none.
    cboTestTimes = new ChoiceBox(Frame3);
    cboTestTimes->setPlaceholderText("Choose a time...");
    cboTestTimes->setEnabled(false);
    auto* g3 = new QVBoxLayout(Frame3);
    g3->addWidget(new QLabel("Select a Date:", Frame3));
    g3->addWidget(MonthView1);
    g3->addWidget(cboTestTimes);

    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setTextVisible(false);
    // The bar starts empty against the shared maximum.
    ProgressBar1->setMaximum(kProgressMaximum);
    ProgressBar1->setValue(0);
    cmdStop = new QPushButton("Stop", page);
    cmdStop->setEnabled(false);
    cmdStop->hide();
    lblEndError = new QLabel(page);
    // Error text under the bar is red and wraps; ResetMainWindow clears it.
    QPalette red = lblEndError->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblEndError->setPalette(red);
    lblEndError->setWordWrap(true);

    auto* frames = new QHBoxLayout;
    // The range frame takes the spare width, and the calendar frame keeps its fixed size.
    frames->addWidget(Frame2, 1);
    frames->addWidget(Frame3);
    auto* progress = new QHBoxLayout;
    progress->addWidget(ProgressBar1, 1);
    progress->addWidget(cmdStop);
    auto* v = new QVBoxLayout(page);
    v->addLayout(frames);
    v->addLayout(progress);
    v->addWidget(lblEndError);
    return page;
}

QWidget* frmMain::BuildAnalyseTab()
{
    auto* page = new QWidget;
    Frame1 = new QGroupBox("Data File", page);
    lblAnalyse = Button("View Current", Frame1, 170);
    lblOpenExistingFile = Button("Open", Frame1, 170);
    lblOpenExistingFile->setToolTip("Open a file previously downloaded");
    lblExportCSV = Button("Export current as CSV", Frame1, 170);
    lblExportKML = Button("Export current as KML", Frame1, 170);
    lblGPSPlotter = Button("View Map", Frame1, 170);
    lblExportCSV->setToolTip("Exports current live file as a CSV file suitable to open in Excel.");
    lblExportKML->setToolTip("Exports current live file as a KML file suitable to open in Google Earth.");
    lblGPSPlotter->setToolTip("Shows the surveys of the current live file on a map.");
    auto* g1 = new QGridLayout(Frame1);
    g1->addWidget(lblAnalyse, 0, 0);
    g1->addWidget(lblOpenExistingFile, 0, 1);
    g1->addWidget(lblExportCSV, 1, 0);
    g1->addWidget(lblExportKML, 1, 1);
    g1->addWidget(lblGPSPlotter, 2, 0);
    g1->setColumnStretch(2, 1);

    Frame6 = new QGroupBox("Chart Images", page);
    lblOpenImageFolder = Button("Open Folder", Frame6, 170);
    auto* f6 = new QHBoxLayout(Frame6);
    f6->addWidget(lblOpenImageFolder);
    f6->addStretch();

    auto* v = new QVBoxLayout(page);
    v->addWidget(Frame1);
    v->addWidget(Frame6);
    v->addStretch();
    return page;
}

QWidget* frmMain::BuildDeviceConfigTab()
{
    auto* page = new QWidget;
    frmDeviceSetup = new QGroupBox("Device Configuration", page);
    lblSetDate = Button("Set Date", frmDeviceSetup, 100);
    lblSetTime = Button("Set Time", frmDeviceSetup, 100);
    txtUser = new QLineEdit(frmDeviceSetup);
    // The line edit itself refuses characters past the limit.
    txtUser->setMaxLength(kUserNameLength);
    txtUser->setMinimumWidth(240);
    lblUserChars = new QLabel("-32 left-", frmDeviceSetup);
    lblUserChars->setMinimumWidth(60);
    lblSetUser = Button("Set", frmDeviceSetup, 60);
    lblAlarmZoneDepth = new QLabel("Alarm Zone Depth", frmDeviceSetup);
    cboAlarmZoneDepth = new QComboBox(frmDeviceSetup);
    cboAlarmZoneDepth->setMinimumWidth(120);
    lblSetAlarmZoneDepth = Button("Set", frmDeviceSetup, 60);
    lblFirmwareVersion = new QLabel(frmDeviceSetup);
    // An ignored width keeps a long firmware text from widening the fixed window.
    lblFirmwareVersion->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* g = new QGridLayout(frmDeviceSetup);
    auto* dateTime = new QHBoxLayout;
    dateTime->addWidget(lblSetDate);
    dateTime->addWidget(lblSetTime);
    dateTime->addStretch();
    g->addLayout(dateTime, 0, 0, 1, 4);
    auto* user = new QLabel("User:", frmDeviceSetup);
    user->setBuddy(txtUser);
    g->addWidget(user, 1, 0);
    g->addWidget(txtUser, 1, 1);
    g->addWidget(lblUserChars, 1, 2);
    g->addWidget(lblSetUser, 1, 3);
    g->addWidget(lblAlarmZoneDepth, 2, 0);
    // AlignLeft keeps the combo at its own width instead of filling the stretching column.
    g->addWidget(cboAlarmZoneDepth, 2, 1, Qt::AlignLeft);
    g->addWidget(lblSetAlarmZoneDepth, 2, 3);
    g->addWidget(new QLabel("Firmware Version:", frmDeviceSetup), 3, 0);
    g->addWidget(lblFirmwareVersion, 3, 1, 1, 3);
    g->setColumnStretch(1, 1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(frmDeviceSetup);
    v->addStretch();
    return page;
}

QWidget* frmMain::BuildSettingsTab()
{
    auto* page = new QWidget;
    Frame4 = new QGroupBox("Miscellaneous", page);
    lblFolderLocations = Button("Folder Locations", Frame4, 150);
    lblChangelog = Button("ChangeLog", Frame4, 150);
    lblCheckUpdate = Button("Check for updates", Frame4, 150);
    lblAbout = Button("About", Frame4, 150);
    cboLanguage = new QComboBox(Frame4);
    cboLanguage->setMinimumWidth(150);
    chkAdvanced = new QCheckBox(Frame4);
    chkAdvanced->setToolTip("Make extra Advanced options visible");
    lblShowLog = Button("Show App Log", Frame4, 150);
    // Keeps its place while hidden so the fixed-size window needs no room later.
    QSizePolicy keep = lblShowLog->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    lblShowLog->setSizePolicy(keep);
    lblShowLog->setEnabled(false);
    lblShowLog->hide();

    auto* g = new QGridLayout(Frame4);
    g->addWidget(lblFolderLocations, 0, 0);
    g->addWidget(lblChangelog, 0, 1);
    g->addWidget(lblCheckUpdate, 1, 0);
    g->addWidget(lblAbout, 1, 1);
    auto* language = new QLabel("Language", Frame4);
    language->setBuddy(cboLanguage);
    g->addWidget(language, 2, 0);
    g->addWidget(cboLanguage, 2, 1);
    auto* advanced = new QLabel("Advanced", Frame4);
    advanced->setBuddy(chkAdvanced);
    g->addWidget(advanced, 3, 0);
    g->addWidget(chkAdvanced, 3, 1);
    g->addWidget(lblShowLog, 4, 0);
    g->setColumnStretch(2, 1);

    auto* v = new QVBoxLayout(page);
    v->addWidget(Frame4);
    v->addStretch();
    return page;
}

// ---- start-up --------------------------------------------------------------------------------

void frmMain::InitMainWindow()
{
    // A second call runs only the restart path, so migration, splash and the first show happen
    // once.
    if (initialised_) {
        RestartMainWindow();
        return;
    }
    // Set before the other steps, so any call back into InitMainWindow during them goes to
    // RestartMainWindow instead of starting again.
    initialised_ = true;
    // The program values, folders and configuration are in place before the window is made.
    WatchKeys();
    OfferDataMigration();
    ShowSplashForStartup();
    SetCaption();
    CenterForm(this);
    ResetMainWindow();
    // Shown before the command-line file opens, since opening a file hides the window.
    show();
    // Without a host there is neither a command-line file nor an update check.
    if (!host_) return;
    if (!App().CommandLine.isEmpty()) host_->OpenCommandLineFile();
    host_->RequestUpdateCheck(true);
}

void frmMain::RestartMainWindow()
{
    // The two functions call each other only across the initialised_ check, so neither can loop.
    if (!initialised_) {
        InitMainWindow();
        return;
    }
    // A failed reread is only logged; the caption and controls are still reset.
    if (!LoadConfiguration())
        WriteLog("The configuration " + App().ConfigFilePath + " could not be read again; the folders stay as they were.");
    SetCaption();
    ResetMainWindow();
}

void frmMain::OfferDataMigration()
{
    if (!ShouldOfferMigration()) return;
    const Answer answer = Svc().prompter->Ask("Would you like to copy your old data files to the new data folder?"
                                              "\r\n\r\nClick OK to proceed or Cancel to leave as-is.",
                                              {}, Buttons::YesNo, Icon::None);
    // Any answer except Yes leaves the old data where it is.
    if (answer != Answer::Yes) return;
    const CopyResult r = CopyFolderTree(OldDataFolder(), NewDataFolder(), "*.*");
    // Only failures are reported; the logged copy has its line breaks turned into spaces so it
    // stays on one log line.
    if (r.failed > 0) {
        const QString text = MigrationFailureText(r);
        WriteLog(QString(text).replace('\n', ' '));
        Svc().prompter->Message(text, {}, Icon::Warning);
    }
}

void frmMain::ShowSplashForStartup()
{
    if (!App().ShowSplash) return;
    // An existing splash is shown again rather than replaced.
    if (!splash_) splash_ = new frmSplash;
    splash_->show();
    splashTimer_.start(splashMs);
}

void frmMain::SetCaption()
{
    const AppState& a = App();
    QString caption = "Kestrix Toolkit (V" + a.AppVersion + ")";
    // In service-centre mode the centre's name is added in brackets after the version part of the
    // title.
    if (a.ServiceCentreMode) caption += " (" + a.ServiceCentreName + ")";
    setWindowTitle(caption);
}

// The part of the start-up that puts the window in its first state; safe to run again.
void frmMain::ResetMainWindow()
{
    // The current-file actions stay off after each reset.
    for (LabelButton* b : {lblAnalyse, lblExportCSV, lblExportKML, lblGPSPlotter}) b->setEnabled(false);

    // The transfer's and the self-test's run-time state is the receive handler's own.
    Status().FlashPhase = false;
    tmrGeneral->stop();

    ProgressBar1->setMaximum(kProgressMaximum);
    tabstrip->setCurrentIndex(TabConnect);

    const QDate today = Svc().clock->Now().date();
    for (QDateEdit* d : {dtpStart, dtpEnd}) {
        d->setDate(today);
        // Every date field shows today in the two-digit-year format.
        d->setDisplayFormat("dd/MM/yy");
    }
    // Moving From up first may have pushed To along and said so; both now read today.
    lblEndError->clear();
    // Transfer and Device Config stay locked until something enables them again.
    tabstrip->setTabEnabled(TabTransfer, false);
    tabstrip->setTabEnabled(TabDeviceConfig, false);
    MonthView1->setSelectedDate(today);

    cmdDownloadAll->setEnabled(false);
    cmdDownloadAll->hide();
    lblDownloadAllOr->hide();

    cboAlarmZoneDepth->clear();
    // Each item's data equals its position, from 0 for the first to 4 for "Temp Off".
    const QStringList depths = {"0ff", "10cm", "20cm", "30cm", "Temp Off"};
    for (int i = 0; i < depths.size(); ++i) cboAlarmZoneDepth->addItem(depths[i], i);
    // An index of -1 shows no depth until one is read or chosen.
    cboAlarmZoneDepth->setCurrentIndex(-1);
    cboLanguage->clear();
    cboLanguage->addItem("English", 0);
    cboLanguage->setCurrentIndex(0);

    // Runs last so the connected-state logic sees the rebuilt lists and dates; with a host it
    // passes through the host.
    SetConnectedState(false);
}

// ---- connected state -------------------------------------------------------------------------

void frmMain::SetConnectedState(bool connected)
{
    // The host decides when there is one; without one the window shows the state with the ports
    // treated as still open, so device fields are kept.
    if (host_) host_->SetConnectedState(connected);
    else ShowConnectedState(connected, false);
}

void frmMain::ShowConnectedState(bool connected, bool portsClosed)
{
    // Only a closed port clears what was read from the device and locks its tabs again.
    if (portsClosed) {
        lblModel->clear();
        lblSerialNo->clear();
        txtUser->clear();
        // The depth shown was read from this device: the next one must not appear to hold it.
        cboAlarmZoneDepth->setCurrentIndex(-1);
        // The counter is computed from the just-cleared field, so it shows the full allowance.
        lblUserChars->setText(UserCharsText(int(txtUser->text().size())));
        lblMonitor->clear();
        lblStatus->clear();
        shpMode->setFillColor(BgrColor(kLampDisconnected));
        tabstrip->setTabEnabled(TabTransfer, false);
        tabstrip->setTabEnabled(TabDeviceConfig, false);
    }
    // The date controls are always enabled, device commands follow connected, and Scan is enabled
    // only while disconnected.
    cmdDownloadAll->setEnabled(connected);
    lblDownloadByDate->setEnabled(connected);
    for (QWidget* w : std::initializer_list<QWidget*>{dtpStart, dtpEnd, lblDTPStart, lblDTPEnd, lblDownloadAllOr,
                                                      lblDTPSelectRange, lblLastDlDate})
        w->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblSetDate, lblSetTime, lblSetUser, lblDisconnect, txtUser})
        w->setEnabled(connected);
    lblrescan->setEnabled(!connected);
}

void frmMain::SetStatusColour(const QColor& colour)
{
    // The colour is kept in the label's WindowText palette entry, which StatusColour reads back.
    QPalette p = lblStatus->palette();
    p.setColor(QPalette::WindowText, colour);
    lblStatus->setPalette(p);
}

QColor frmMain::StatusColour() const { return lblStatus->palette().color(QPalette::WindowText); }

void frmMain::EnableTransferControls(bool enabled)
{
    // Leaves Start Transfer and All alone; those follow the connected state.
    for (QWidget* w : std::initializer_list<QWidget*>{Frame2, lblDTPSelectRange, lblDTPStart, lblDTPEnd, dtpStart,
                                                      dtpEnd, lblLastDlDate})
        w->setEnabled(enabled);
}

// ---- buttons ---------------------------------------------------------------------------------

void frmMain::OpenImageFolder() { OpenWithDesktop(App().ImagesPath); }

void frmMain::ShowAppLog()
{
    // A fresh install has logged nothing yet; say so rather than do nothing.
    if (!QFileInfo::exists(App().LogFilePath)) {
        Svc().prompter->Message("The application log " + App().LogFilePath + " has nothing in it yet.");
        return;
    }
    OpenWithDesktop(App().LogFilePath);
}

void frmMain::ShowAbout()
{
    // The window is built only when about_ holds none; otherwise the existing one is brought to
    // the front and focused.
    if (!about_) about_ = new frmAbout(this);
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void frmMain::ShowPaths()
{
    if (!paths_) paths_ = new frmPaths(this);
    paths_->show();
    paths_->raise();
    paths_->activateWindow();
}

void frmMain::ShowTools()
{
    // The host's tools take precedence when it reports showing them; otherwise a window that
    // deletes itself on close says the tools are absent.
    if (host_ && host_->ShowTools()) return;
    if (!toolsPlaceholder_) {
        toolsPlaceholder_ = new QWidget(this, Qt::Window);
        toolsPlaceholder_->setAttribute(Qt::WA_DeleteOnClose);
        toolsPlaceholder_->setWindowTitle("Locator Setup Tools - Internal use only");
        auto* v = new QVBoxLayout(toolsPlaceholder_);
        v->addWidget(new QLabel("The engineering tools are not part of this build.", toolsPlaceholder_));
        ShowLabelsAsWritten(*toolsPlaceholder_);
    }
    toolsPlaceholder_->show();
    toolsPlaceholder_->raise();
}

// With no host the exit needs no confirmation.
bool frmMain::ConfirmExit() { return !host_ || host_->ConfirmExit(); }

bool frmMain::ExitProgram(ExitQuestion question)
{
    // A repeated call, such as the close event that follows an exit, returns true at once without
    // asking again.
    if (exiting_) return true;
    if (question == ExitQuestion::Ask && !ConfirmExit()) return false;
    // Set before the shutdown steps, so any call made during them returns at once.
    exiting_ = true;
    if (host_) {
        if (host_->MainPortOpen()) host_->CloseMainPort();
        if (host_->ProbePortOpen()) host_->CloseProbePort();
        host_->CloseOpenFiles();
    }
    Status().tmrFlashStatusMessage.stop();
    Status().tmrDLStatusFlash.stop();
    tmrGeneral->stop();
    splashTimer_.stop();
    // Every other window goes with the program, unsaved settings included.
    for (QWidget* w : std::initializer_list<QWidget*>{about_, paths_, toolsPlaceholder_, splash_})
        if (w) {
            w->hide();
            w->deleteLater();
        }
    hide();
    emit programEnded();
    return true;
}

void frmMain::closeEvent(QCloseEvent* e)
{
    // Closing the window asks the same exit question; a refusal ignores the event and the window
    // stays.
    if (exiting_ || ExitProgram()) e->accept();
    else e->ignore();
}

// ---- hot keys --------------------------------------------------------------------------------

// Every key meant for the main window passes its native window first, whichever control has the
// focus: that is where the hot keys are seen, once per key press (a held key's repeats fire
// nothing more), unless the control with the focus edits with that chord (Ctrl+A in a text field
// selects its text).
void frmMain::WatchKeys()
{
    // create() makes the native window before the first show, so there is a handle to filter.
    if (!windowHandle()) create();
    QWindow* w = windowHandle();
    // Nothing to do when there is no handle or this handle is already watched; an old handle loses
    // the filter before the new one gains it.
    if (!w || w == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    w->installEventFilter(this);
    watchedWindow_ = w;
}

void frmMain::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Showing the window may bring a new native window, so it is watched again, but only after
    // start-up has begun.
    if (initialised_) WatchKeys();
}

bool frmMain::eventFilter(QObject* watched, QEvent* e)
{
    // The filter only watches: it returns the base result, so the key still reaches its control.
    if (watched == watchedWindow_ && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (!k->isAutoRepeat()) HandleHotKey(k->key(), k->modifiers());
    }
    return QWidget::eventFilter(watched, e);
}

void frmMain::HandleHotKey(int key, Qt::KeyboardModifiers modifiers)
{
    const HotKey hotKey = HotKeyOf(key, modifiers);
    // The focus query is sent only after a chord matches, so ordinary keys never trigger it.
    if (hotKey == HotKey::None || FocusTakesKey(focusWidget(), key, modifiers)) return;
    switch (hotKey) {
    case HotKey::Tools:
        // The main port is closed before the tools open.
        if (host_ && host_->MainPortOpen()) host_->CloseMainPort();
        ShowTools();
        break;
    case HotKey::About:
        ShowAbout();
        break;
    case HotKey::None:
        break;
    }
}

} // namespace kx
