#include "update/frmUpdate.h"

#include "platform/SaveFile.h"
#include "platform/CenterForm.h"
#include "update/ChangePage.h"
#include "update/PageCharset.h"

#include "core/AppLog.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <utility>

namespace kx {

namespace {

// The window is laid out in twips, as its design gives it: 15 to a pixel.
QRect Twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

QLabel* Label(QWidget* parent, const QString& text, const QRect& place, double pointSize, const QColor& colour = {})
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(place);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(pointSize);
    l->setFont(f);
    if (colour.isValid()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
    }
    return l;
}

int ProgressInt(qint64 v) { return int(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max())); }

const QString kDownloadErrorText =
    QStringLiteral("Error occured while downloading the update file, Please try again later.");
const QString kDiskFullText =
    QStringLiteral("The update file could not be saved: the disk is full. Free some space and try again.");
const QString kCompressedText =
    QStringLiteral("The update file could not be downloaded: the server sent it compressed, which is not accepted. "
                   "Please try again later.");
const QString kNoChecksumText =
    QStringLiteral("The update service gave no checksum for the setup program, so it cannot be checked and is not "
                   "offered for download.");

// Shows the page and nothing it names: no pictures, style sheets or other pages, from the web or
// from this machine (a named pipe or /dev/zero would hang the window or fill memory). The page the
// program builds names none; this is the second fence, for anything that reaches the view anyway.
class PageOnlyBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl&) override
    {
        // A value for every name, never a null one: on a null one the document reads local files
        // itself. A picture gets one clear pixel: for a picture that is no image, Qt tries the name
        // as a file path.
        if (type == QTextDocument::ImageResource) return NoPicture();
        return QByteArray();
    }

private:
    static const QImage& NoPicture()
    {
        static const QImage clear = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return clear;
    }
};

} // namespace

// ---- the window --------------------------------------------------------------------------------

// A box a handler shows runs its own event loop, where a late reply or the program's exit may close
// the window: deleted then, it would be gone under the handler and under the box (a child of the
// window), so deletion waits for both.
class frmUpdate::Busy {
public:
    explicit Busy(frmUpdate& w) : w_(w) { ++w_.busy_; }
    ~Busy()
    {
        if (--w_.busy_ == 0) w_.UnloadWhenFree();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    frmUpdate& w_;
};

frmUpdate::InstallStart frmUpdate::Host::StartInstaller(const QString& setupPath)
{
    return Svc().shell->Start(setupPath, {}) ? InstallStart::Started : InstallStart::Failed;
}

frmUpdate::frmUpdate(Host& host)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint),
      WebRequest1(this), ChangePageRequest(this), host_(host)
{
    setObjectName(QStringLiteral("frmUpdate"));
    // Closing unloads the window (see UnloadWhenFree) rather than through WA_DeleteOnClose, which
    // would delete it inside a box of its own.
    setWindowTitle(QStringLiteral("New update available!"));
    setFixedSize(7455 / 15, 4920 / 15);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    lblCaption = Label(this, "New update available :", Twips(120, 120, 7215, 495), 15.75, QColor(0x23, 0x44, 0x76));
    lblVersion = Label(this, "Version : ", Twips(120, 600, 1815, 225), 9.75);
    lblDate = Label(this, "Released : ", Twips(1680, 600, 1935, 255), 9.75);
    lblSize = Label(this, "Size : 5.08M", Twips(3600, 600, 1575, 255), 9.75);
    lblWhatsNew = Label(this, " What's new :", Twips(120, 1080, 7215, 330), 9.75, QColor(0xC0, 0x40, 0x00));
    Webchangelog = new PageOnlyBrowser(this);
    Webchangelog->setGeometry(Twips(120, 1440, 7215, 2175));
    // Links leave for the user's own browser; the page itself is only shown.
    Webchangelog->setOpenLinks(false);
    // A scroll bar that came with a long page would have the browser lay the page out again.
    Webchangelog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(Webchangelog, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (WebRequest::IsAllowedUrl(url)) Svc().shell->Open(url.toString());
    });
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(Twips(120, 3720, 7215, 375));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    lblProgress = Label(this, "progress", Twips(120, 4080, 3600, 255), 9.75);
    lblProgress->hide();
    lblDownload = new LabelButton("Download & Install", this);
    lblCancel = new LabelButton("Cancel", this);
    // The design's places, grown where this system's fonts need more room; right and bottom edges
    // stay where they were designed.
    int right = (6120 + 1215) / 15;
    const int gap = (6120 - 4200 - 1575) / 15;
    for (LabelButton* b : {lblCancel, lblDownload}) {
        const QRect design = b == lblCancel ? Twips(6120, 4440, 1215, 255) : Twips(4200, 4440, 1575, 255);
        const QSize size = design.size().expandedTo(b->sizeHint() + QSize(12, 4));
        b->setGeometry(right - size.width(), design.bottom() + 1 - size.height(), size.width(), size.height());
        right = b->x() - gap;
    }

    // Nothing to download until a reply has offered it.
    lblDownload->setEnabled(false);
    WebRequest1.SetReplyLimit(kShortReplyLimit);
    ChangePageRequest.SetReplyLimit(kChangePageLimit);

    connect(lblDownload, &LabelButton::clicked, this, &frmUpdate::DownloadUpdate);
    connect(lblCancel, &LabelButton::clicked, this, &frmUpdate::CancelUpdate);
    connect(&WebRequest1, &WebRequest::GetRequestComplete, this, &frmUpdate::LatestVersionArrived);
    connect(&WebRequest1, &WebRequest::DownloadProgress, this, &frmUpdate::ShowDownloadProgress);
    connect(&WebRequest1, &WebRequest::DownloadComplete, this, &frmUpdate::InstallDownloadedUpdate);
    connect(&ChangePageRequest, &WebRequest::GetRequestComplete, this, [this] {
        const QString why = ChangePageRequest.LastRequestError();
        if (!why.isEmpty()) {
            WriteLog("The change page could not be shown: " + why);
            // The log keeps the coding named; the window says it in plain words.
            ShowChangePageFault(ChangePageRequest.LastRequestCompressed() ? QStringLiteral("the server sent it compressed")
                                                                          : why);
            return;
        }
        // The page is read in its own character set, not as the UTF-8 the service's other replies are.
        ShowChangePage(DecodePage(ChangePageRequest.ResponseBody(), ChangePageRequest.ResponseContentType()));
    });
    ShowLabelsAsWritten(*this);
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::ShowUpdate(const QString& currVersion, bool manual)
{
    Busy busy(*this);
    if (WebRequest1.Downloading()) {
        // The download runs on with its progress in view; a fresh reply could change the version
        // and checksum it is checked against, so nothing is asked meanwhile.
        show();
        raise();
        activateWindow();
        return;
    }
    currVersion_ = currVersion;
    manual_ = manual;
    if (!isVisible()) CenterForm(this);
    show();
    raise();
    activateWindow();
    SetDownloadProgressVisible(false);
    AskLatestVersion();
}

void frmUpdate::AskLatestVersion()
{
    const QString base = host_.ServiceAddress();
    if (base.isEmpty()) {
        // Nowhere to ask: as an empty answer, the window closes.
        ShowLatestVersion(QString(), 0, QString(), true);
        return;
    }
    if (!WebRequest1.Requesting()) {
        latestAskedAt_ = downloadsBegun_;
        WebRequest1.GetRequest(LatestVersionUrl(base));
    } else if (latestAskedAt_ != downloadsBegun_) {
        // The answer on its way was asked for before a download began: the question goes again
        // once it is in.
        askAgain_ = true;
    }
    // The answer already on its way serves; so does the page.
    if (!ChangePageRequest.Requesting()) ChangePageRequest.GetRequest(ChangeListUrl(base, currVersion_));
}

void frmUpdate::LatestVersionArrived(const QString& id, qint64 maxBytes, const QString& value, bool async)
{
    Busy busy(*this);
    // The boxes say only that the service is unavailable; the log says why.
    const QString why = WebRequest1.LastRequestError();
    if (!why.isEmpty()) WriteLog("The update service's latest version reply was refused: " + why);
    if (latestAskedAt_ != downloadsBegun_ || WebRequest1.Downloading()) {
        // Its version and checksum are not those the download was offered with, and its failure
        // would close the window over it.
        WriteLog(QStringLiteral("The update service's latest version reply was asked for before a download began: "
                                "it is dropped."));
        if (std::exchange(askAgain_, false) && !WebRequest1.Downloading()) AskLatestVersion();
        return;
    }
    askAgain_ = false;
    ShowLatestVersion(id, maxBytes, value, async);
}

void frmUpdate::ShowChangePage(const QString& page)
{
    Busy busy(*this);
    // The document is the browser's child, so that the browser's loader answers for it.
    auto* doc = new QTextDocument(Webchangelog);
    BuildChangePage(*doc, page);
    PlacePage(doc);
}

void frmUpdate::ShowChangePageFault(const QString& why)
{
    auto* doc = new QTextDocument(Webchangelog);
    // The reason may carry the server's own words: shown as text, never read as markup.
    doc->setPlainText("The change page could not be shown: " + AsSentence(why));
    PlacePage(doc);
}

void frmUpdate::PlacePage(QTextDocument* doc)
{
    // The browser lays the page out once, at its own width (a document's first layout is at no
    // width at all), and wraps it as the page asks (the browser would give it its own wrap mode);
    // the earlier page is emptied first, so that it is not laid out again.
    doc->setPageSize(QSizeF(0, 0));
    Webchangelog->document()->clear();
    Webchangelog->setWordWrapMode(doc->defaultTextOption().wrapMode());
    // The browser's first document goes with the browser's setDocument; an earlier page is ours.
    QTextDocument* earlier = Webchangelog->document()->parent() == Webchangelog ? Webchangelog->document() : nullptr;
    Webchangelog->setDocument(doc);
    delete earlier;
}

void frmUpdate::ShowLatestVersion(const QString&, qint64, const QString& value, bool)
{
    Busy busy(*this);
    if (!value.isEmpty()) {
        if (!bag_) bag_ = JsonBag::Create();
        ReadLatestVersion(*bag_, value, info_);
    }
    if (value.isEmpty() || !IsUsableLatestVersion(info_)) {
        // Nothing that could be installed: as with no answer, the window goes rather than offering
        // a download of nothing. The user who asked hears why; the start-up check stays silent.
        if (!value.isEmpty())
            WriteLog("The update service's latest version reply names no version and setup file to install.");
        offered_ = false;
        const bool tell = manual_;
        close();
        if (tell) Svc().prompter->Ask(kUnavailableText, kCheckTitle, Buttons::Ok, Icon::Warning);
        return;
    }
    lblVersion->setText("Version : " + info_.ver);
    lblDate->setText("Release : " + ReleaseDateText(info_.date));
    lblSize->setText("Size : " + info_.fileSize);
    // A setup program that cannot be checked is not fetched at all.
    offered_ = !info_.sha256.isEmpty();
    if (ProgressBar1->isHidden()) lblDownload->setEnabled(offered_);
    if (!offered_) {
        WriteLog("The update service's latest version reply gives no checksum: no download is offered.");
        Svc().prompter->Ask(kNoChecksumText, QStringLiteral("Update"), Buttons::Ok, Icon::Warning);
    }
}

void frmUpdate::SetDownloadProgressVisible(bool visible)
{
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    lblProgress->clear();
    ProgressBar1->setVisible(visible);
    lblProgress->setVisible(visible);
    lblDownload->setEnabled(!visible && offered_);
}

void frmUpdate::DownloadUpdate()
{
    Busy busy(*this);
    if (!offered_) return;
    SetDownloadProgressVisible(true);
    const QString base = host_.ServiceAddress();
    if (base.isEmpty()) {
        InstallDownloadedUpdate(QString(), 0, QString());
        return;
    }
    // Only the setup program now being fetched is kept in the folder; a click while a download
    // runs is refused below and touches nothing.
    if (!WebRequest1.Downloading()) RemoveEarlierDownloads(WebRequest1.DownloadFolder());
    const bool running = WebRequest1.Downloading();
    WebRequest1.Download(SetupDownloadUrl(base, currVersion_));
    // A download that could not even start has shown its warning; the window is idle again.
    if (!WebRequest1.Downloading()) {
        SetDownloadProgressVisible(false);
        return;
    }
    if (running) return; // the click was refused: the download under way runs on
    ++downloadsBegun_;
    askAgain_ = false;
    emit downloadStarted();
}

void frmUpdate::ShowDownloadProgress(const QString&, qint64 curBytes, qint64 maxBytes)
{
    if (maxBytes > 0) {
        ProgressBar1->setRange(0, ProgressInt(maxBytes));
        ProgressBar1->setValue(ProgressInt(std::min(curBytes, maxBytes)));
        lblProgress->setText(QString::number(curBytes) + " of " + QString::number(maxBytes));
    } else {
        // The server did not say how much is coming.
        ProgressBar1->setRange(0, 0);
        lblProgress->setText(QString::number(curBytes));
    }
}

void frmUpdate::InstallDownloadedUpdate(const QString&, qint64 maxBytes, const QString& filePath)
{
    Busy busy(*this);
    if (maxBytes == 0 || filePath.isEmpty()) {
        if (!WebRequest1.LastDownloadError().isEmpty())
            WriteLog("The update download failed: " + WebRequest1.LastDownloadError());
        const QString& text = WebRequest1.LastDownloadDiskFull()     ? kDiskFullText
                              : WebRequest1.LastDownloadCompressed() ? kCompressedText
                                                                     : kDownloadErrorText;
        Svc().prompter->Ask(text, QStringLiteral("Download Error!"), Buttons::Ok, Icon::Warning);
        SetDownloadProgressVisible(false);
        return;
    }
    const QString ext = info_.fileExt;
    if (!IsAllowedSetupExtension(ext)) {
        Refused("The update service named the setup file's type \"" + ext +
                    "\", which is not one this program starts (run, bin or AppImage).",
                filePath);
        return;
    }
    const QString setup = SetupFileName(filePath, ext);
    if (QFile::exists(setup)) QFile::remove(setup);
    if (!QFile::rename(filePath, setup)) {
        Refused("The downloaded file could not be renamed to " + QFileInfo(setup).fileName() + ".", filePath);
        return;
    }
    // The digest was taken as the bytes arrived: the check reads nothing.
    switch (CheckSetupFile({setup, maxBytes, WebRequest1.DownloadSha256()}, info_.sha256, ext)) {
    case SetupVerdict::Good: break;
    case SetupVerdict::NoChecksum:
        Refused(QStringLiteral("The update service gave no checksum for the downloaded file, so it cannot be "
                               "checked and was not started."),
                setup);
        return;
    case SetupVerdict::Mismatch:
        Refused(QStringLiteral("The downloaded file does not match the checksum the update service gave: it may "
                               "be damaged or altered, and was not started."),
                setup);
        return;
    case SetupVerdict::BadExtension:
    case SetupVerdict::Unreadable:
        Refused(QStringLiteral("The downloaded file could not be read back, so it was not started."), setup);
        return;
    }
    QFile::setPermissions(setup, QFile::permissions(setup) | QFile::ExeOwner | QFile::ExeUser);
    switch (host_.StartInstaller(setup)) {
    case InstallStart::Started: close(); return;
    case InstallStart::Kept:
        Svc().prompter->Message("The update was not installed, since the program is kept running. The setup "
                                "program is in " +
                                QDir::toNativeSeparators(QFileInfo(setup).path()) + ".");
        SetDownloadProgressVisible(false);
        return;
    case InstallStart::Failed: NotStarted(QStringLiteral("The setup program could not be started."), setup); return;
    }
}

void frmUpdate::Refused(const QString& why, const QString& path)
{
    // A file that cannot be vouched for is not left where it could be taken for the update.
    const bool removed = QFile::remove(path) || !QFile::exists(path);
    WriteLog("The update was not started: " + why + " " + path + (removed ? " (deleted)" : " (could not be deleted)"));
    QString text = why + "\n\n";
    text += removed ? QStringLiteral("The downloaded file has been deleted.")
                    : "The downloaded file could not be deleted; do not run it: " + QDir::toNativeSeparators(path);
    Svc().prompter->Ask(text, QStringLiteral("Update"), Buttons::Ok, Icon::Warning);
    SetDownloadProgressVisible(false);
}

void frmUpdate::NotStarted(const QString& why, const QString& path)
{
    const QString folder = QFileInfo(path).path();
    WriteLog("The update was not started: " + why + " " + path);
    Svc().prompter->Ask(why + "\n\nThe file is " + QDir::toNativeSeparators(path), QStringLiteral("Update"),
                        Buttons::Ok, Icon::Warning);
    Svc().shell->Open(folder);
    SetDownloadProgressVisible(false);
}

void frmUpdate::CancelUpdate()
{
    Busy busy(*this);
    if (!lblDownload->isEnabled()) WebRequest1.CancelDownload();
    close();
}

void frmUpdate::closeEvent(QCloseEvent* e)
{
    // Closed by any way, a download in flight goes with it rather than finishing unseen.
    WebRequest1.CancelDownload();
    QWidget::closeEvent(e);
    if (!e->isAccepted()) return;
    closed_ = true;
    UnloadWhenFree();
}

void frmUpdate::showEvent(QShowEvent* e)
{
    closed_ = false;
    QWidget::showEvent(e);
}

void frmUpdate::childEvent(QChildEvent* e)
{
    QWidget::childEvent(e);
    // A box of its own that has gone may have been the last thing the closed window waited for.
    if (e->removed() && closed_) UnloadWhenFree();
}

void frmUpdate::UnloadWhenFree()
{
    if (!closed_ || unloading_ || busy_ > 0) return;
    // A box shown over the window (by it, or by the program while the window was active) is its
    // child, and goes with it.
    for (const QObject* child : children())
        if (const auto* box = qobject_cast<const QDialog*>(child); box && box->isVisible()) return;
    unloading_ = true;
    deleteLater();
}

} // namespace kx
