#pragma once
// "New update available!": the newest version's number, release date and size, the service's page
// of changes, and "Download & Install", which downloads the setup program, checks it against the
// digest the service gave, starts it and ends the toolkit. While a download runs nothing is asked
// of the service, and a reply asked for before it began is dropped: the download is checked
// against what it was offered with.
#include "update/JsonBag.h"
#include "update/UpdateService.h"
#include "update/WebRequest.h"

#include <QLabel>
#include <QWidget>

class QProgressBar;
class QTextBrowser;
class QTextDocument;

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

    // No owner; closing it unloads it, but never while one of its handlers or a box of its own
    // is running: then once the last of them has returned. The host outlives it.
    explicit frmUpdate(Host& host);
    ~frmUpdate() override;

    // Opens (or brings forward) the window and asks for the latest version and the change page;
    // while a download runs, only brings it forward.
    // manual: the user asked, and is told when the reply offers nothing to install.
    void ShowUpdate(const QString& currVersion, bool manual = false);
    // Closed, and to be deleted once control is back in the event loop: not to be shown again.
    bool Unloading() const { return unloading_; }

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

signals:
    // A download of the setup program has begun: an answer the program asked for before is
    // no longer to be acted on.
    void downloadStarted();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void childEvent(QChildEvent* e) override;

private:
    // Held by every handler while it runs: the window is not deleted meanwhile.
    class Busy;
    // Deletes the closed window once no handler and no box of its own is running.
    void UnloadWhenFree();
    // Asks for the latest version and the change page.
    void AskLatestVersion();
    // The latest version reply as it came, before it is shown: its failure is logged, and one asked
    // for before a download began is dropped.
    void LatestVersionArrived(const QString& id, qint64 maxBytes, const QString& value, bool async);
    // The change page's place says why it shows no page.
    void ShowChangePageFault(const QString& why);
    // Puts a page built for the browser in place of the one it shows.
    void PlacePage(QTextDocument* doc);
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
    int busy_ = 0;          // handlers running
    bool closed_ = false;   // closed and not shown since
    bool unloading_ = false;
    // Downloads begun so far, and how many had begun when the latest version was asked for.
    quint64 downloadsBegun_ = 0;
    quint64 latestAskedAt_ = 0;
    // Shown again while a reply asked before a download was on its way: asked anew once it comes.
    bool askAgain_ = false;
};

} // namespace kx
