#include "UiTestSupport.h"

#include "common/Controls.h"
#include "common/Keyboard.h"
#include "common/FullDisk.h"

#include "core/AppLog.h"
#include "core/MakerDetails.h"
#include "core/Startup.h"
#include "core/StatusLine.h"
#include "app/frmMain.h"
#include "platform/ChoiceBox.h"
#include "platform/LabelButton.h"
#include "platform/PlainText.h"
#include "app/ui/LampShape.h"
#include "platform/QtServices.h"
#include "common/doubles/TestServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One QApplication for the whole run, made before any test and gone after the last.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_ui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        kx::GuardLabelsAsWritten(); // as the program does at start
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace

namespace kx {

// Its own setting, whatever its parents' (a control on a disabled tab is disabled through the tab).
bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// The fixture is the window's host: two ports that are open or not, and a record of what the
// window asks for.
class MainWindowTest : public ::testing::Test, public MainWindowHost {
protected:
    test::FreshUser user;
    TestServices svc;
    bool mainOpen = false;
    bool probeOpen = false;
    QStringList calls;
    // Unset: no port owner (the window only switches its controls), the exit goes on, and the
    // program has no tools window.
    std::function<void(bool connected)> setConnectedState;
    std::function<bool()> confirmExit;
    std::function<void()> showTools;
    std::unique_ptr<frmMain> w;

    void Start(const QString& commandLine = {})
    {
        QString error;
        ASSERT_TRUE(InitProgramValues(commandLine, &error)) << error.toStdString();
        w = std::make_unique<frmMain>();
        w->SetHost(this);
        QObject::connect(w.get(), &frmMain::programEnded, w.get(), [this] { calls << "end"; });
        w->InitMainWindow();
    }

    // MainWindowHost
    bool MainPortOpen() const override { return mainOpen; }
    bool ProbePortOpen() const override { return probeOpen; }
    void CloseMainPort() override
    {
        mainOpen = false;
        calls << "closeMainPort";
    }
    void CloseProbePort() override
    {
        probeOpen = false;
        calls << "closeProbePort";
    }
    void SetConnectedState(bool connected) override
    {
        if (setConnectedState) setConnectedState(connected);
        else w->ShowConnectedState(connected, false);
    }
    bool ConfirmExit() override { return !confirmExit || confirmExit(); }
    void CloseOpenFiles() override { calls << "closeOpenFiles"; }
    void OpenCommandLineFile() override { calls << "open " + App().CommandLine; }
    void RequestUpdateCheck(bool automatic) override { calls << QString("update %1").arg(automatic); }
    bool ShowTools() override
    {
        if (!showTools) return false;
        showTools();
        return true;
    }

    // One of the window's own controls, by name.
    template <class T>
    T* Control(const char* name)
    {
        return test::Named<T>(*w, name);
    }

    // Connected as the scan and the main port opening leave it.
    void Connect()
    {
        mainOpen = true;
        w->SetConnectedState(true);
        w->tabstrip->setTabEnabled(frmMain::TabTransfer, true);
        w->tabstrip->setTabEnabled(frmMain::TabDeviceConfig, true);
        w->shpMode->setFillColor(BgrColor(kLampConnected));
        w->lblModel->setText("ARQ4");
        w->lblSerialNo->setText("12345678");
        w->txtUser->setText("Joe Bloggs");
        w->lblMonitor->setText("block");
        Control<QLabel>("lblStatus")->setText("Using port number 1");
        calls.clear();
    }

    void Keys(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w->windowHandle(), key, mods);
    }
};

TEST_F(MainWindowTest, CaptionNamesTheServiceCentreWhenThereIsOne)
{
    struct Case {
        const char* file; // null: no servicecentre.cfg
        QString suffix;
    };
    const Case cases[] = {{nullptr, ""}, {"Acme Locators Ltd\r\n1 High Street\r\n", " (Acme Locators Ltd)"}, {"", " ()"}};
    for (const Case& c : cases) {
        test::FreshUser fresh;
        if (c.file) fresh.Write(fresh.AppData() + "/servicecentre.cfg", c.file);
        Start();
        ASSERT_FALSE(App().AppVersion.isEmpty());
        EXPECT_EQ(w->windowTitle(), "Kestrix Toolkit (V" + App().AppVersion + ")" + c.suffix) << c.suffix.toStdString();
        w.reset();
    }
}

TEST_F(MainWindowTest, StartUpLeavesTheWindowDisconnected)
{
    Start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->shpMode->fillColor(), QColor(255, 0, 0));
    EXPECT_EQ(w->lblUserChars->text(), "-32 left-");
    EXPECT_EQ(Control<QLabel>("lblStatus")->text(), "Ready...");
    EXPECT_EQ(Control<QLabel>("lblStatus")->toolTip(), "Shows the current activity status of the");
    // Each file button's tip tells what that button does.
    EXPECT_EQ(w->lblOpenExistingFile->toolTip(), "Open a file previously downloaded");
    EXPECT_EQ(w->lblExportCSV->toolTip(), "Exports current live file as a CSV file suitable to open in Excel.");
    EXPECT_EQ(w->lblExportKML->toolTip(), "Exports current live file as a KML file suitable to open in Google Earth.");
    EXPECT_EQ(w->lblGPSPlotter->toolTip(), "Shows the surveys of the current live file on a map.");

    ASSERT_EQ(w->tabstrip->count(), 5);
    const QStringList captions = {"Connect", "Transfer", "Analyse", "Device Config", "Settings"};
    const bool tabEnabled[] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w->tabstrip->tabText(i), captions[i]);
        EXPECT_EQ(w->tabstrip->isTabEnabled(i), tabEnabled[i]) << i;
    }
    EXPECT_EQ(w->tabstrip->currentIndex(), 0);

    EXPECT_TRUE(w->lblrescan->isEnabled());
    for (QWidget* off : std::initializer_list<QWidget*>{w->lblDisconnect, w->lblDownloadByDate, w->lblSetDate,
                                                        w->lblSetTime, w->lblSetUser, w->txtUser, w->cmdDownloadAll,
                                                        w->lblAnalyse, w->lblExportCSV, w->lblExportKML,
                                                        w->lblGPSPlotter, w->cboTestTimes,
                                                        Control<LabelButton>("lblShowLog")})
        EXPECT_FALSE(OwnEnabled(off)) << off->metaObject()->className();
    for (QWidget* on : std::initializer_list<QWidget*>{w->dtpStart, w->dtpEnd, Control<QLabel>("lblDTPStart"),
                                                       Control<QLabel>("lblDTPEnd"), Control<QLabel>("lblDTPSelectRange"),
                                                       Control<QLabel>("lblLastDlDate"), w->lblOpenExistingFile})
        EXPECT_TRUE(OwnEnabled(on));
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             w->cmdDownloadAll, Control<QLabel>("lblDownloadAllOr"), Control<QLabel>("lblLastDlDate"),
             Control<QLabel>("lblLastDownloadDate"), Control<QComboBox>("cboLocators"),
             Control<QPushButton>("cmdManagePorts"), Control<QPushButton>("cmdStop"), Control<LabelButton>("lblShowLog")})
        EXPECT_TRUE(hidden->isHidden());

    const QDate today = svc.clock.Now().date();
    EXPECT_EQ(w->dtpStart->date(), today);
    EXPECT_EQ(w->dtpEnd->date(), today);
    EXPECT_EQ(w->dtpStart->displayFormat(), "dd/MM/yy");
    EXPECT_EQ(w->MonthView1->selectedDate(), today);
    EXPECT_EQ(w->ProgressBar1->maximum(), 165000);
    EXPECT_EQ(w->cboTestTimes->placeholderText(), "Choose a time...");
    EXPECT_EQ(w->txtUser->maxLength(), 32);
    EXPECT_FALSE(Control<QTimer>("tmrGeneral")->isActive());
    // The end of a self-test answer is signalled by the receive handler: no timer polls for it.
    EXPECT_EQ(w->findChild<QTimer*>("tmrSTDLMonitor"), nullptr);
    EXPECT_EQ(MainWindow(), w.get());
    EXPECT_TRUE(calls.filter("close").isEmpty());
}

TEST_F(MainWindowTest, ConnectedStateEnablesTheDeviceCommands)
{
    Start();
    Connect();
    for (QWidget* on : std::initializer_list<QWidget*>{w->lblDisconnect, w->lblDownloadByDate, w->cmdDownloadAll,
                                                       w->lblSetDate, w->lblSetTime, w->lblSetUser, w->txtUser})
        EXPECT_TRUE(OwnEnabled(on));
    EXPECT_FALSE(w->lblrescan->isEnabled());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MainWindowTest, DisconnectGoesToThePortsOwnerWhichClearsTheDevice)
{
    Start();
    Connect();
    // The owner of the ports closes them and hands the window's part back.
    QList<bool> asked;
    setConnectedState = [&](bool connected) {
        asked << connected;
        w->ShowConnectedState(connected, !connected);
    };
    w->SetConnectedState(false);
    EXPECT_EQ(asked, QList<bool>{false});
    EXPECT_EQ(w->shpMode->fillColor(), QColor(192, 0, 0));
    EXPECT_EQ(w->lblUserChars->text(), "- 32 -");
    for (QLabel* l : {w->lblModel, w->lblSerialNo, w->lblMonitor, Control<QLabel>("lblStatus")}) EXPECT_TRUE(l->text().isEmpty());
    EXPECT_TRUE(w->txtUser->text().isEmpty());
    EXPECT_FALSE(w->tabstrip->isTabEnabled(frmMain::TabTransfer));
    EXPECT_FALSE(w->tabstrip->isTabEnabled(frmMain::TabDeviceConfig));
    EXPECT_TRUE(w->lblrescan->isEnabled());
    EXPECT_FALSE(OwnEnabled(w->lblDisconnect));
    EXPECT_FALSE(OwnEnabled(w->txtUser));

    // With no port closed a disconnect leaves the fields alone.
    w->lblModel->setText("EVN");
    w->ShowConnectedState(false, false);
    EXPECT_EQ(w->lblModel->text(), "EVN");
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MainWindowTest, TransferControlsFollowTheNoDataFlag)
{
    Start();
    w->EnableTransferControls(false);
    for (QWidget* c : std::initializer_list<QWidget*>{Control<QGroupBox>("Frame2"), Control<QLabel>("lblDTPSelectRange"),
                                                      Control<QLabel>("lblDTPStart"), Control<QLabel>("lblDTPEnd"),
                                                      w->dtpStart, w->dtpEnd, Control<QLabel>("lblLastDlDate")})
        EXPECT_FALSE(OwnEnabled(c));
    w->EnableTransferControls(true);
    EXPECT_TRUE(OwnEnabled(Control<QGroupBox>("Frame2")));
    EXPECT_TRUE(OwnEnabled(w->dtpEnd));
}

// The old data files are copied onto a disk that fills: the box says how many were not copied,
// names the full disk and says where they still are, to be copied by hand (the copy is offered on
// the first start only), and nothing empty or part written is left in the new data folder.
TEST_F(MainWindowTest, OldDataFilesOnAFullDiskAreNotCopiedAndTheBoxSaysWhy)
{
    user.Write(user.Documents() + "/Kestrix Toolkit/Data RQ2/old.kdf", "old");
    svc.prompter.answers = {Answer::Yes};
    {
        test::FullDiskForSaves full(user.Documents());
        Start();
        EXPECT_EQ(full.filled(), 1);
    }
    ASSERT_EQ(svc.prompter.shown.size(), 2u);
    const QString old = user.Documents() + "/Kestrix Toolkit/Data RQ2";
    const QString text = "1 of the old data files could not be copied from\n" + old + "\nto\n" + App().DataPath +
                         ":\nthe disk is full.\nThey are still in " + old + ": copy them to " + App().DataPath +
                         " yourself.";
    EXPECT_EQ(svc.prompter.shown[1].text, text);
    EXPECT_TRUE(test::ReadText(App().LogFilePath).contains(QString(text).replace('\n', ' ')));
    EXPECT_TRUE(QDir(App().DataPath).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(MainWindowTest, ListsHoldTheirItemsOnceEvenAfterARestart)
{
    // An old data folder makes the first start offer to copy it.
    user.Write(user.Documents() + "/Kestrix Toolkit/Data RQ2/old.kdf", "old");
    svc.prompter.answers = {Answer::Yes};
    Start();
    ASSERT_EQ(svc.prompter.shown.size(), 1u);
    EXPECT_EQ(svc.prompter.shown[0].text, "Would you like to copy your old data files to the new data folder?\r\n\r\n"
                                          "Click OK to proceed or Cancel to leave as-is.");
    EXPECT_EQ(svc.prompter.shown[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(QFileInfo::exists(App().DataPath + "/old.kdf"));

    auto check = [&] {
        ASSERT_EQ(w->cboAlarmZoneDepth->count(), 5);
        const QStringList depths = {"0ff", "10cm", "20cm", "30cm", "Temp Off"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(w->cboAlarmZoneDepth->itemText(i), depths[i]);
            EXPECT_EQ(w->cboAlarmZoneDepth->itemData(i).toInt(), i);
        }
        EXPECT_EQ(w->cboAlarmZoneDepth->currentIndex(), -1);
        ASSERT_EQ(w->cboLanguage->count(), 1);
        EXPECT_EQ(w->cboLanguage->currentText(), "English");
        EXPECT_EQ(w->cboLanguage->currentData().toInt(), 0);
    };
    check();
    frmSplash* splash = w->SplashWindow();
    ASSERT_NE(splash, nullptr);

    // A failed transfer start runs the start-up again: the configured data folder comes back and
    // the window resets, without a second offer, splash or update check.
    const QString configured = App().DataPath;
    App().DataPath = user.Home() + "/elsewhere";
    App().DebugMode = true;
    w->cboAlarmZoneDepth->setCurrentIndex(2);
    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    w->SplashTimer()->stop();
    w->RestartMainWindow();
    w->InitMainWindow();
    check();
    EXPECT_EQ(App().DataPath, configured);
    EXPECT_EQ(App().TempFilePath, configured + "/~tmp");
    EXPECT_TRUE(App().DebugMode);
    EXPECT_EQ(w->tabstrip->currentIndex(), 0);
    EXPECT_EQ(svc.prompter.shown.size(), 1u);
    EXPECT_EQ(w->SplashWindow(), splash);
    EXPECT_FALSE(w->SplashTimer()->isActive());
    EXPECT_EQ(calls, QStringList{"update 1"});
}

TEST_F(MainWindowTest, DecliningTheCopyLeavesTheNewDataFolderAlone)
{
    user.Write(user.Documents() + "/Kestrix Toolkit/Data RQ2/old.kdf", "old");
    svc.prompter.answers = {Answer::No};
    Start();
    EXPECT_TRUE(svc.prompter.Saw("Would you like to copy"));
    EXPECT_FALSE(QFileInfo::exists(App().DataPath + "/old.kdf"));
}

TEST_F(MainWindowTest, CommandLineFileOpensBeforeTheUpdateCheck)
{
    Start("\"/data/x.kdf\"");
    EXPECT_EQ(calls, QStringList({"open \"/data/x.kdf\"", "update 1"}));
}

TEST_F(MainWindowTest, CtrlAOpensAboutAndCanBeUsedAgain)
{
    Start();
    Keys(Qt::Key_A, Qt::ControlModifier);
    frmAbout* about = w->AboutWindow();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->parentWidget(), w.get());
    about->hide();
    Keys(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->AboutWindow(), about);
    EXPECT_TRUE(about->isVisible());
}

TEST_F(MainWindowTest, ShiftCtrlTClosesTheMainPortAndOpensTheTools)
{
    Start();
    Connect();
    int toolsShown = 0;
    showTools = [&] { ++toolsShown; };
    Keys(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(toolsShown, 1);
    EXPECT_EQ(calls, QStringList{"closeMainPort"});
    // Nothing is left over from the chord: other keys fire nothing, Ctrl+A still opens About.
    Keys(Qt::Key_B);
    Keys(Qt::Key_1);
    EXPECT_EQ(toolsShown, 1);
    Keys(Qt::Key_A, Qt::ControlModifier);
    EXPECT_NE(w->AboutWindow(), nullptr);
    EXPECT_EQ(toolsShown, 1);
    Keys(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(toolsShown, 2);
}

// Only the two chords fire: no sequence of single keys, no other modifiers, whatever has the focus.
TEST_F(MainWindowTest, OnlyTheExactChordsAreHotKeys)
{
    Start();
    Connect();
    int toolsShown = 0;
    showTools = [&] { ++toolsShown; };
    w->activateWindow();
    w->tabstrip->setCurrentIndex(frmMain::TabDeviceConfig);
    w->txtUser->clear();
    w->txtUser->setFocus();
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    const std::vector<Press> presses = {
        // Ctrl pressed five times and Shift twice, and the letters on their own.
        {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Control, Qt::ControlModifier}, {Qt::Key_Shift, Qt::ShiftModifier},
        {Qt::Key_Shift, Qt::ShiftModifier}, {Qt::Key_T, Qt::NoModifier}, {Qt::Key_A, Qt::NoModifier},
        // Typing a name with capitals.
        {Qt::Key_T, Qt::ShiftModifier}, {Qt::Key_A, Qt::ShiftModifier}, {Qt::Key_O, Qt::NoModifier},
        // Near misses.
        {Qt::Key_T, Qt::ControlModifier}, {Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier}};
    for (const Press& p : presses) Keys(p.key, p.mods);
    EXPECT_EQ(toolsShown, 0);
    EXPECT_EQ(w->AboutWindow(), nullptr);
    EXPECT_TRUE(calls.filter("close").isEmpty());
    EXPECT_TRUE(w->txtUser->text().startsWith("ta")) << w->txtUser->text().toStdString(); // typing went on

    // From inside the box just typed into, Shift+Ctrl+T still opens the tools; Ctrl+A is the box's
    // own (next test).
    Keys(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(toolsShown, 1);
}

// A text field keeps its editing chords: Ctrl+A selects its text and opens nothing. With the focus
// on any other control, Ctrl+A opens About.
TEST_F(MainWindowTest, CtrlAInATextFieldSelectsItsText)
{
    Start();
    Connect();
    w->activateWindow();
    w->tabstrip->setCurrentIndex(frmMain::TabDeviceConfig);
    QLineEdit* dateText = w->dtpStart->findChild<QLineEdit*>();
    ASSERT_NE(dateText, nullptr);
    struct Field {
        const char* name;
        int tab;
        QWidget* focus;
        std::function<QString()> selected, whole;
    };
    const Field fields[] = {
        {"txtUser", frmMain::TabDeviceConfig, w->txtUser, [&] { return w->txtUser->selectedText(); },
         [&] { return w->txtUser->text(); }},
        {"dtpStart", frmMain::TabTransfer, w->dtpStart, [&] { return dateText->selectedText(); },
         [&] { return dateText->text(); }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        w->tabstrip->setCurrentIndex(f.tab);
        f.focus->setFocus();
        ASSERT_TRUE(w->focusWidget() == f.focus || f.focus->isAncestorOf(w->focusWidget()));
        dateText->deselect();
        w->txtUser->deselect();
        ASSERT_TRUE(f.selected().isEmpty());
        Keys(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(w->AboutWindow(), nullptr);
        EXPECT_FALSE(f.whole().isEmpty());
        EXPECT_EQ(f.selected(), f.whole());
    }
    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    w->tabstrip->setFocus();
    Keys(Qt::Key_A, Qt::ControlModifier);
    ASSERT_NE(w->AboutWindow(), nullptr);
    EXPECT_TRUE(w->AboutWindow()->isVisible());
}

TEST_F(MainWindowTest, WithoutAToolsWindowAPlaceholderOpens)
{
    Start();
    Keys(Qt::Key_T, Qt::ShiftModifier | Qt::ControlModifier);
    QWidget* tools = w->ToolsPlaceholder();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_EQ(tools->windowTitle(), "Locator Setup Tools - Internal use only");
    EXPECT_TRUE(calls.filter("close").isEmpty()); // the main port was not open
}

TEST_F(MainWindowTest, AdvancedBoxShowsTheLogButton)
{
    Start();
    QCheckBox* chkAdvanced = Control<QCheckBox>("chkAdvanced");
    LabelButton* lblShowLog = Control<LabelButton>("lblShowLog");
    EXPECT_EQ(chkAdvanced->toolTip(), "Make extra Advanced options visible");
    chkAdvanced->setChecked(true);
    EXPECT_FALSE(lblShowLog->isHidden());
    EXPECT_TRUE(OwnEnabled(lblShowLog));
    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    QTest::mouseClick(lblShowLog, Qt::LeftButton);
    EXPECT_TRUE(svc.shell.opened.empty()) << "nothing logged yet";
    EXPECT_TRUE(svc.prompter.Saw("has nothing in it yet"));
    ASSERT_TRUE(WriteLog("something"));
    QTest::mouseClick(lblShowLog, Qt::LeftButton);
    ASSERT_EQ(svc.shell.opened.size(), 1u);
    EXPECT_EQ(svc.shell.opened[0], App().LogFilePath);
    chkAdvanced->setChecked(false);
    EXPECT_TRUE(lblShowLog->isHidden());
    EXPECT_FALSE(OwnEnabled(lblShowLog));
}

// The Advanced box acts on toggled: code, the keyboard and accessibility tools show and hide the
// log button as the mouse does.
TEST_F(MainWindowTest, AdvancedBoxWorksWithoutTheMouse)
{
    Start();
    w->show();
    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    QCheckBox* chkAdvanced = Control<QCheckBox>("chkAdvanced");
    LabelButton* lblShowLog = Control<LabelButton>("lblShowLog");
    for (test::Switch way : test::kSwitches) {
        SCOPED_TRACE(test::SwitchName(way));
        test::SwitchButton(chkAdvanced, way);
        EXPECT_TRUE(chkAdvanced->isChecked());
        EXPECT_FALSE(lblShowLog->isHidden());
        EXPECT_TRUE(OwnEnabled(lblShowLog));
        test::SwitchButton(chkAdvanced, way);
        EXPECT_FALSE(chkAdvanced->isChecked());
        EXPECT_TRUE(lblShowLog->isHidden());
        EXPECT_FALSE(OwnEnabled(lblShowLog));
    }
}

// The control a focus lands on, by the name of the nearest control of the window's own (the inner
// parts of a calendar or a tab widget stand for the whole).
QString OwnerName(QWidget* focus)
{
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) return w->objectName();
    return {};
}

// Each page from the keyboard: from the page tabs, Tab goes through the page's controls in
// reading order to Exit and round again; enabled label buttons are reached, disabled ones passed
// over. Every button reached presses through accessibility tools.
TEST_F(MainWindowTest, TabGoesThroughEachPageInReadingOrderAndEveryButtonPresses)
{
    Start();
    test::ShowActive(*w);
    struct Page {
        const char* state;
        std::function<void()> enter;
        frmMain::Tab tab;
        QStringList order; // after the page tabs, before Exit
    };
    const auto openFile = [this] {
        for (LabelButton* b : {w->lblAnalyse, w->lblExportCSV, w->lblExportKML, w->lblGPSPlotter}) b->setEnabled(true);
    };
    const auto advanced = [this] { Control<QCheckBox>("chkAdvanced")->setChecked(true); };
    const Page pages[] = {
        {"disconnected", [] {}, frmMain::TabConnect, {"lblrescan", "lblOpenCertFolder"}},
        {"no file", [] {}, frmMain::TabAnalyse, {"lblOpenExistingFile", "lblOpenImageFolder"}},
        {"file open", openFile, frmMain::TabAnalyse,
         {"lblAnalyse", "lblOpenExistingFile", "lblExportCSV", "lblExportKML", "lblGPSPlotter", "lblOpenImageFolder"}},
        {"disconnected", [] {}, frmMain::TabSettings,
         {"lblFolderLocations", "lblChangelog", "lblCheckUpdate", "lblAbout", "cboLanguage", "chkAdvanced"}},
        {"advanced", advanced, frmMain::TabSettings,
         {"lblFolderLocations", "lblChangelog", "lblCheckUpdate", "lblAbout", "cboLanguage", "chkAdvanced",
          "lblShowLog"}},
        {"connected", [this] { Connect(); }, frmMain::TabConnect, {"lblDisconnect", "lblOpenCertFolder"}},
        {"connected", [] {}, frmMain::TabTransfer, {"dtpStart", "dtpEnd", "lblDownloadByDate", "MonthView1"}},
        {"connected", [] {}, frmMain::TabDeviceConfig,
         {"lblSetDate", "lblSetTime", "txtUser", "lblSetUser", "cboAlarmZoneDepth", "lblSetAlarmZoneDepth"}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(std::string(page.state) + ", page " + w->tabstrip->tabText(page.tab).toStdString());
        page.enter();
        w->tabstrip->setCurrentIndex(page.tab);
        w->tabstrip->tabBar()->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (QWidget* f : test::TabChain(*w)) reached << OwnerName(f);
        EXPECT_EQ(reached, QStringList{"tabstrip"} + page.order + QStringList{"lblExit"});
        // Every button shown on the page is reached while enabled and passed over while disabled.
        for (LabelButton* b : w->tabstrip->widget(page.tab)->findChildren<LabelButton*>())
            if (b->isVisible()) {
                EXPECT_EQ(reached.contains(b->objectName()), b->isEnabled()) << b->objectName().toStdString();
            }

        for (const QString& name : page.order) {
            auto* button = w->findChild<LabelButton*>(name);
            if (!button) continue;
            SCOPED_TRACE(name.toStdString());
            QSignalSpy clicked(button, &LabelButton::clicked);
            test::PressAccessibly(button);
            EXPECT_EQ(clicked.count(), 1);
        }
    }
    // The buttons the window answers itself did what a click does.
    EXPECT_NE(w->AboutWindow(), nullptr);
    EXPECT_NE(w->PathsWindow(), nullptr);
    EXPECT_NE(std::find(svc.shell.opened.begin(), svc.shell.opened.end(), App().ImagesPath), svc.shell.opened.end());

    // A disabled button is still a button to a screen reader, and its press does nothing.
    QSignalSpy scan(w->lblrescan, &LabelButton::clicked);
    test::PressAccessibly(w->lblrescan);
    EXPECT_EQ(scan.count(), 0);

    test::PressAccessibly(Control<LabelButton>("lblExit"));
    EXPECT_TRUE(calls.contains("end"));
}

// Space and Enter press a button that has the focus, as a click does.
TEST_F(MainWindowTest, SpaceAndEnterPressTheButtonWithTheFocus)
{
    Start();
    test::ShowActive(*w);
    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        delete w->AboutWindow();
        auto* about = Control<LabelButton>("lblAbout");
        about->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(w->focusWidget(), about);
        QTest::keyClick(about, key);
        EXPECT_NE(w->AboutWindow(), nullptr) << key;
    }
}

// A screen reader names each field for itself, not by the title of the frame it sits in, and the
// label beside a field labels it first.
TEST_F(MainWindowTest, FieldsCarryTheirOwnAccessibleNames)
{
    Start();
    auto* days = w->MonthView1->findChild<QAbstractItemView*>();
    ASSERT_NE(days, nullptr);
    const struct {
        QWidget* field;
        QString name;
        QString label; // empty: none of its own
    } fields[] = {
        {w->dtpStart, "From", "From:"},
        {w->dtpEnd, "To", "To:"},
        {w->cboTestTimes, "Test time", ""},
        {w->txtUser, "User", "User:"},
        {w->cboAlarmZoneDepth, "Alarm zone depth", "Alarm Zone Depth"},
        {w->cboLanguage, "Language", "Language"},
        {Control<QCheckBox>("chkAdvanced"), "Advanced", "Advanced"},
        {w->MonthView1, "Certificate date", ""},
        // The grid of days is what has the focus in the calendar.
        {days, "Certificate date", ""},
        {w->lblrescan, "Scan", ""},
        {w->lblExportCSV, "Export current as CSV", ""},
        {w->lblSetAlarmZoneDepth, "Set", ""},
    };
    for (const auto& c : fields) {
        SCOPED_TRACE(c.name.toStdString());
        QAccessibleInterface* a = test::Accessible(c.field);
        ASSERT_NE(a, nullptr);
        // On Linux a combo box that holds a value gives that value as its name and leaves its name
        // to the label that labels it.
        const bool namedByValue = qobject_cast<QComboBox*>(c.field) && !a->text(QAccessible::Value).isEmpty() &&
                                  a->text(QAccessible::Name) == a->text(QAccessible::Value);
        if (!namedByValue) {
            EXPECT_EQ(a->text(QAccessible::Name), c.name);
        }
        if (qobject_cast<LabelButton*>(c.field)) continue;
        EXPECT_EQ(c.field->accessibleName(), c.name);
        if (c.label.isEmpty()) continue;
        const auto labels = a->relations(QAccessible::Label);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front().first->text(QAccessible::Name), c.label);
    }
}

TEST_F(MainWindowTest, RangeCaptionSwitchesDebugModeOn)
{
    Start();
    EXPECT_FALSE(App().DebugMode);
    QTest::mouseClick(Control<LabelButton>("Label14"), Qt::LeftButton);
    EXPECT_TRUE(App().DebugMode);
    QTest::mouseClick(Control<LabelButton>("Label14"), Qt::LeftButton);
    EXPECT_TRUE(App().DebugMode);
}

// A folder, document or page that cannot be opened is never passed over in silence.
TEST_F(MainWindowTest, WhatCannotBeOpenedIsToldToTheUser)
{
    Start();
    ASSERT_TRUE(WriteLog("something"));
    Control<QCheckBox>("chkAdvanced")->setChecked(true);
    struct Row {
        const char* name;
        LabelButton* button;
        int tab;
        QString target;
    };
    w->ShowAbout();
    QList<LabelButton*> aboutButtons = w->AboutWindow()->findChildren<LabelButton*>();
    LabelButton* supportButton = nullptr;
    for (LabelButton* b : aboutButtons)
        if (b->text() == "Support") supportButton = b;
    ASSERT_NE(supportButton, nullptr);
    const std::vector<Row> rows = {{"image folder", Control<LabelButton>("lblOpenImageFolder"), frmMain::TabAnalyse, App().ImagesPath},
                                   {"log", Control<LabelButton>("lblShowLog"), frmMain::TabSettings, App().LogFilePath},
                                   {"support page", supportButton, -1, Maker().supportPage}};
    // No desktop program to open anything.
    svc.shell.result = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        svc.prompter.shown.clear();
        if (r.tab >= 0) w->tabstrip->setCurrentIndex(r.tab);
        QTest::mouseClick(r.button, Qt::LeftButton);
        ASSERT_EQ(svc.prompter.shown.size(), 1u);
        EXPECT_TRUE(svc.prompter.Saw(r.target));
        EXPECT_TRUE(svc.prompter.Saw("no program on this computer is set up to open it"));
    }
    // A folder that is not there says so, and nothing is started.
    svc.shell.result = true;
    svc.shell.opened.clear();
    svc.prompter.shown.clear();
    ASSERT_TRUE(QDir(App().ImagesPath).removeRecursively());
    w->tabstrip->setCurrentIndex(frmMain::TabAnalyse);
    QTest::mouseClick(Control<LabelButton>("lblOpenImageFolder"), Qt::LeftButton);
    EXPECT_TRUE(svc.shell.opened.empty());
    EXPECT_TRUE(svc.prompter.Saw("'" + App().ImagesPath + "' cannot be opened: it does not exist."));
}

// The desktop shell reports what QDesktopServices answers: with no opener on the PATH it fails.
TEST_F(MainWindowTest, DesktopShellFailsWithoutAnOpener)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    DesktopShell shell;
    const bool opened = shell.Open(QDir::tempPath());
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
}

TEST_F(MainWindowTest, ButtonsOpenTheImageFolderAboutAndFolderSettings)
{
    Start();
    w->tabstrip->setCurrentIndex(frmMain::TabAnalyse);
    QTest::mouseClick(Control<LabelButton>("lblOpenImageFolder"), Qt::LeftButton);
    ASSERT_EQ(svc.shell.opened.size(), 1u);
    EXPECT_EQ(svc.shell.opened[0], App().ImagesPath);

    w->tabstrip->setCurrentIndex(frmMain::TabSettings);
    QTest::mouseClick(Control<LabelButton>("lblAbout"), Qt::LeftButton);
    ASSERT_NE(w->AboutWindow(), nullptr);
    QTest::mouseClick(Control<LabelButton>("lblFolderLocations"), Qt::LeftButton);
    ASSERT_NE(w->PathsWindow(), nullptr);
    EXPECT_TRUE(w->PathsWindow()->isVisible());
    EXPECT_EQ(w->PathsWindow()->parentWidget(), w.get());
}

TEST_F(MainWindowTest, StatusLineWritesIntoTheWindow)
{
    Start();
    Status().SetText("Port found...");
    EXPECT_EQ(Control<QLabel>("lblStatus")->text(), "Port found...");
    Control<QLabel>("lblStatus")->setText("Checking com port 3...");
    EXPECT_EQ(Status().Text(), "Checking com port 3...");
}

TEST_F(MainWindowTest, ExitClosesThePortsAndFilesAndEndsTheProgram)
{
    Start();
    Connect();
    QTest::mouseClick(Control<LabelButton>("lblExit"), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"closeMainPort", "closeOpenFiles", "end"}));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainWindowTest, CloseBoxTakesTheSameWayOut)
{
    Start();
    calls.clear();
    EXPECT_TRUE(w->close());
    // No port open: none is touched, but open files are still closed.
    EXPECT_EQ(calls, QStringList({"closeOpenFiles", "end"}));
}

TEST_F(MainWindowTest, AnUnconfirmedExitKeepsEverythingOpen)
{
    Start();
    Connect();
    int asked = 0;
    confirmExit = [&] {
        ++asked;
        return false;
    };
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->ExitProgram());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(mainOpen);
}

} // namespace kx
