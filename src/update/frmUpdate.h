#pragma once
// "New update available!": the newest version's number, release date and size, the service's page
// of changes, and "Download & Install", which downloads the setup program, checks it against the
// digest the service gave, starts it and ends the toolkit.
#include "update/JsonBag.h"
#include "update/UpdateService.h"
#include "update/WebRequest.h"

#include <QLabel>
#include <QWidget>

class QProgressBar;
class QTextBrowser;

#include "platform/LabelButton.h"

namespace kx {

class frmUpdate : public QWidget {
    Q_OBJECT
public:
    // What came of starting the installer.
    enum class InstallStart { Started, Kept, Failed };

    // What the window asks of the program that shows it. MainUpdate answers for the program.
    class Host {
    public:
        virtual ~Host() = default;
        // The service's base address, asked whenever the window fetches something; empty when
        // none is set.
        virtual QString ServiceAddress() const = 0;
        // Starts the verified setup program and ends the toolkit in order. Kept: the user chose
        // to keep the program running, so nothing was started. As given here, the file is
        // started through the Shell and nothing else happens.
        virtual InstallStart StartInstaller(const QString& setupPath);
    };

    // No owner; closing it unloads it. The host outlives it.
    explicit frmUpdate(Host& host);
    ~frmUpdate() override;

    // Opens (or brings forward) the window and asks for the latest version and the change page.
    // manual: the user asked, and is told when the reply offers nothing to install.
    void ShowUpdate(const QString& currVersion, bool manual = false);

    QString CurrVersion() const { return currVersion_; }
    // Whether a reply has offered a setup program to download: a version, a type and a checksum.
    bool DownloadOffered() const { return offered_; }
    QString SetupExtension() const { return info_.fileExt; }
    const LatestVersionInfo& Latest() const { return info_; }

    QLabel* lblCaption = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblWhatsNew = nullptr;
    QTextBrowser* Webchangelog = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblProgress = nullptr;
    LabelButton* lblDownload = nullptr;
    LabelButton* lblCancel = nullptr;
    WebRequest WebRequest1;
    // Fetches the page that Webchangelog shows, beside WebRequest1's latest version query.
    WebRequest ChangePageRequest;

    // Shows the service's page of changes as the program builds it (see ChangePage.h).
    void ShowChangePage(const QString& page);
    void SetDownloadProgressVisible(bool visible);
    void ShowLatestVersion(const QString& id, qint64 maxBytes, const QString& value, bool async);
    void DownloadUpdate();
    void ShowDownloadProgress(const QString& id, qint64 curBytes, qint64 maxBytes);
    void InstallDownloadedUpdate(const QString& id, qint64 maxBytes, const QString& filePath);
    void CancelUpdate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Deletes a download that was refused and tells the user why.
    void Refused(const QString& why, const QString& path);
    // Tells the user why the checked setup program was not started and opens the folder that
    // holds it.
    void NotStarted(const QString& why, const QString& path);

    Host& host_;
    QString currVersion_;
    bool manual_ = false;
    bool offered_ = false;
    LatestVersionInfo info_;
    JsonBagPtr bag_;
};

} // namespace kx
