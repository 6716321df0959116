#pragma once
// The main window's update side: the automatic check at start-up, "Check for updates",
// "ChangeLog", and the update window, whose installer start ends the program through its usual
// exit (ports closed, open files ended).
#include "update/UpdateCheck.h"
#include "update/frmChangeLog.h"
#include "update/frmUpdate.h"

#include <QObject>
#include <QPointer>

namespace kx {

class frmMain;
class frmChangeLog;

class MainUpdate : public QObject, private frmUpdate::Host {
    Q_OBJECT
public:
    explicit MainUpdate(frmMain& w);
    ~MainUpdate() override;

    UpdateCheck& Check() { return check_; }
    frmUpdate* UpdateWindow() const { return update_; }
    frmChangeLog* ChangeLogWindow() const { return changeLog_; }

    void RequestUpdateCheck(bool automatic);
    void CheckForUpdatesManually() { RequestUpdateCheck(false); }
    void ShowUpdate(const QString& currVersion, bool manual);
    void ShowChangeLog();
    // The update and change log windows have no owner, so they close with the program here.
    void CloseWindows();

private:
    // frmUpdate::Host. The address is read from the settings at every use, so a changed setting
    // counts from the next check or fetch on.
    QString ServiceAddress() const override;
    frmUpdate::InstallStart StartInstaller(const QString& setupPath) override;

    frmMain& w_;
    UpdateCheck check_;
    QPointer<frmUpdate> update_;
    QPointer<frmChangeLog> changeLog_;
};

} // namespace kx
