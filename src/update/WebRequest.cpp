#include "update/WebRequest.h"

#include "platform/SaveFile.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace kx {

namespace {
// The error number shown when an address is refused before anything is sent.
constexpr int kRefusedAddress = int(QNetworkReply::ProtocolUnknownError);
constexpr int kNoFile = int(QNetworkReply::UnknownContentError);
const char kFaultProperty[] = "kxFault";
// A request follows no more redirects than this.
constexpr int kMostRedirects = 10;
const QString kRedirectLoop = QStringLiteral("too many redirects (a redirect loop)");

// A download's file, written without Qt's buffer: each piece reaches the system as it comes, so a
// failed write is known, with the system's reason, at the piece that failed.
class DownloadFile : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;
    bool OpenUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

bool IsHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

// The length the server announced for the body; -1 when there is none. Bodies are asked for as
// they are and Qt expands none it did not ask to be compressed, so the bytes received are the
// bytes it counts.
qint64 ComparableLength(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

// The coding of a delivered body other than as it is ("gzip"…), cut short for the log; empty when
// none. An error status or a redirect is not a delivery: its body is never used.
QString BodyCoding(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) return {};
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed();
    if (coding.isEmpty() || coding.compare("identity", Qt::CaseInsensitive) == 0) return {};
    return QString::fromLatin1(coding.left(40)).simplified();
}

// Why a body that came coded is refused.
QString CodedFault(const QString& what, const QString& coding)
{
    return "the server sent " + what + " compressed (" + coding + "), which is not accepted";
}
} // namespace

WebRequest::WebRequest(QObject* parent)
    : QObject(parent), manager_(new QNetworkAccessManager(this)), downloadFolder_(QDir::tempPath())
{
}

WebRequest::~WebRequest()
{
    // Nothing is raised once the owner is going; a partial download is not left behind.
    if (getReply_) {
        getReply_->disconnect(this);
        getReply_->abort();
    }
    DropDownload();
}

bool WebRequest::IsAllowedUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    const QString host = url.host().toLower();
    if (host == "localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QNetworkReply* WebRequest::Start(const QUrl& url, int timeLimitMs, bool toDisk)
{
    QNetworkRequest request(url);
    // Always ask the server: an update answer must never come from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Over HTTP/2 Qt takes in whatever the server sends, read buffer or not: a download keeps to
    // HTTP/1.1, where the network side waits for the disk.
    if (toDisk) request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Nor is a connection kept for another request: it closes with its read, whatever becomes of
    // it (a download's file, a redirect refused).
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kestrix Toolkit"));
    // Left to itself Qt asks for gzip and expands it, and a few megabytes could expand to far more
    // than any ceiling counts: bodies are asked for as they are, and Qt expands none it did not
    // ask for. One that comes compressed anyway is refused on its headers.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = manager_->get(request);
    // A redirect is followed only where a first request could have gone, and once on HTTPS a
    // request never leaves it; nor back to an address already asked, or past a few.
    auto onHttps = std::make_shared<bool>(IsHttps(url));
    auto asked = std::make_shared<QList<QUrl>>(QList<QUrl>{url});
    connect(reply, &QNetworkReply::redirected, reply, [reply, onHttps, asked](const QUrl& to) {
        if (!IsAllowedUrl(to) || (!IsHttps(to) && *onHttps)) {
            reply->setProperty(kFaultProperty, "redirected to an address that is not HTTPS: " + to.toString());
            reply->abort();
            return;
        }
        if (asked->contains(to) || asked->size() > kMostRedirects) {
            reply->setProperty(kFaultProperty, kRedirectLoop);
            reply->abort();
            return;
        }
        asked->append(to);
        *onHttps = *onHttps || IsHttps(to);
        // Qt 6.4 ties this signal to its follow-up once more at every redirect, so the n-th
        // redirect would be sent n times over: the copies trample the reply (it ends with no error
        // and status 100) and keep connections open. Tied once, it is sent once.
        if (QObject::disconnect(reply, SIGNAL(redirectAllowed()), reply, SLOT(followRedirect())))
            QObject::connect(reply, SIGNAL(redirectAllowed()), reply, SLOT(followRedirect()));
        emit reply->redirectAllowed();
    });
    // The idle timeout never fires while bytes keep trickling in; this ends the read regardless.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply, timeLimitMs] {
        reply->setProperty(kFaultProperty, "not over within " + QString::number(timeLimitMs) + " ms");
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, limit, &QTimer::stop);
    limit->start(timeLimitMs);
    return reply;
}

void WebRequest::ToldOnceOver(QPointer<QNetworkReply> WebRequest::*current, void (WebRequest::*handler)())
{
    QNetworkReply* reply = this->*current;
    // Queued: abort() raises finished() before it closes the connection, so an owner told there,
    // who may keep a box up for as long as the user takes, would hold the connection open with the
    // server's bytes queued in it. Told later, the connection is closed by then.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, current, handler, over = QPointer<QNetworkReply>(reply)] {
            // A reply dropped meanwhile (cancelled) is not reported.
            if (over && over == this->*current) (this->*handler)();
        },
        Qt::QueuedConnection);
}

void WebRequest::ShowStartFailure(int number, const QString& call, const QString& description)
{
    Svc().prompter->Ask(QString::number(number) + ":Error in call to " + call + "().\r\n\r\nError Description: " +
                            description,
                        QStringLiteral("Warning"), Buttons::Ok, Icon::Warning);
}

QString WebRequest::ReplyFault(QNetworkReply* reply, qint64 received)
{
    const QString own = reply->property(kFaultProperty).toString();
    if (!own.isEmpty()) return own;
    if (reply->error() == QNetworkReply::TooManyRedirectsError) return kRedirectLoop;
    if (reply->error() != QNetworkReply::NoError) return reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return QStringLiteral("no HTTP status in the answer");
    const int code = status.toInt();
    if (code < 200 || code > 299)
        return "the server answered " + QString::number(code) + " " +
               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const qint64 length = ComparableLength(reply);
    if (length >= 0 && length != received)
        return "received " + QString::number(received) + " of the " + QString::number(length) + " bytes announced";
    return {};
}

// ---- download ----------------------------------------------------------------------------------

void WebRequest::Download(const QString& url, const QString& id, const QString& moveTo)
{
    if (downloading_) {
        emit refusedWhileBusy();
        return;
    }
    const QUrl target(url);
    if (!IsAllowedUrl(target)) {
        ShowStartFailure(kRefusedAddress, "Download", "Only HTTPS addresses can be used: " + url);
        return;
    }
    QDir().mkpath(downloadFolder_);
    // Removed with its object unless delivered: a failed or cancelled download leaves nothing.
    auto file = std::make_unique<DownloadFile>(downloadFolder_ + "/" + kDownloadFilePrefix + "XXXXXX");
    if (!file->OpenUnbuffered()) {
        ShowStartFailure(kNoFile, "Download", "No file can be made in " + downloadFolder_ + ": " + file->errorString());
        return;
    }
    downloading_ = true;
    downloadId_ = id;
    moveTo_ = moveTo;
    downloadError_.clear();
    downloadDiskFull_ = false;
    downloadCompressed_ = false;
    downloadSha256_.clear();
    downloadHash_.reset();
    downloadReceived_ = 0;
    mostBuffered_ = 0;
    downloadStopped_ = false;
    downloadFile_ = std::move(file);
    downloadReply_ = Start(target, downloadTimeLimitMs_, true);
    // Unbounded, the reply would take in the whole body as fast as it comes, whatever the disk does.
    // With the body's end Qt hands over what its network side still holds on top of the read
    // buffer, up to as much again: hence half the bound.
    downloadReply_->setReadBufferSize(kDownloadBuffered / 2);
    connect(downloadReply_, &QNetworkReply::metaDataChanged, this, &WebRequest::OnDownloadHeaders);
    connect(downloadReply_, &QNetworkReply::readyRead, this, &WebRequest::OnDownloadData);
    ToldOnceOver(&WebRequest::downloadReply_, &WebRequest::OnDownloadFinished);
    // Only the download's own progress is reported, never that of a GET beside it.
    connect(downloadReply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (downloading_ && total != 0) emit DownloadProgress(downloadId_, received, total);
    });
}

void WebRequest::OnDownloadHeaders()
{
    if (!downloadReply_ || downloadStopped_) return;
    const QString coding = BodyCoding(downloadReply_);
    if (!coding.isEmpty()) {
        downloadCompressed_ = true;
        StopDownload(CodedFault("the file", coding));
        return;
    }
    const QVariant length = downloadReply_->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kLargestDownload)
        StopDownload("the server announced " + QString::number(length.toLongLong()) + " bytes, more than the " +
                     QString::number(kLargestDownload) + " a download may have");
}

void WebRequest::OnDownloadData()
{
    if (!downloadReply_ || !downloadFile_ || !downloadReply_->isOpen()) return;
    // The headers are weighed before any byte is kept, whichever signal comes first.
    OnDownloadHeaders();
    if (downloadStopped_) return;
    mostBuffered_ = std::max(mostBuffered_, downloadReply_->bytesAvailable());
    const QByteArray chunk = downloadReply_->readAll();
    downloadReceived_ += chunk.size();
    // Never more than the server announced, nor past the ceiling when it announced nothing.
    const qint64 announced = ComparableLength(downloadReply_);
    const qint64 ceiling = announced >= 0 ? announced : downloadCeiling_;
    if (downloadReceived_ > ceiling) {
        StopDownload("more than the " + QString::number(ceiling) + " bytes " +
                     (announced >= 0 ? "announced" : "a download may have"));
        return;
    }
    if (!WriteAll(*downloadFile_, chunk)) {
        downloadDiskFull_ = downloadFile_->error() == QFileDevice::ResourceError; // ENOSPC
        // Not the file's name: asking for it could give the nameless file one.
        StopDownload("could not write the download in " + downloadFolder_ + ": " +
                     (downloadDiskFull_ ? "the disk is full (" + downloadFile_->errorString() + ")"
                                        : downloadFile_->errorString()));
        return;
    }
    // The digest is taken from the bytes written, as they are written: nothing is read back.
    downloadHash_.addData(chunk);
}

void WebRequest::StopDownload(const QString& why)
{
    downloadStopped_ = true;
    downloadReply_->setProperty(kFaultProperty, why);
    downloadReply_->abort();
}

void WebRequest::OnDownloadFinished()
{
    QNetworkReply* reply = downloadReply_;
    if (!reply || !downloadFile_) return;
    OnDownloadData();
    downloading_ = false;
    const QString id = downloadId_;
    QString fault = ReplyFault(reply, downloadReceived_);
    if (fault.isEmpty() && downloadReceived_ == 0) fault = QStringLiteral("nothing was received");
    // Only a delivered download is given its name in the folder (the system may keep a temporary
    // file nameless until then); any other goes with its file object.
    QString path;
    if (fault.isEmpty()) {
        downloadFile_->setAutoRemove(false);
        path = downloadFile_->fileName();
        if (path.isEmpty()) fault = "could not name the download in " + downloadFolder_;
    }
    downloadFile_.reset();
    downloadReply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    CloseConnections();

    if (fault.isEmpty() && !moveTo_.isEmpty()) {
        if (QFile::exists(moveTo_)) QFile::remove(moveTo_);
        if (QFile::rename(path, moveTo_)) path = moveTo_;
        else fault = "could not move the download to " + moveTo_;
    }
    if (!fault.isEmpty()) {
        // A partial or wrong file is never left to look like a finished one.
        if (!path.isEmpty()) QFile::remove(path);
        downloadError_ = fault;
        emit DownloadError(id);
        emit DownloadComplete(id, 0, QString());
        return;
    }
    downloadError_.clear();
    downloadSha256_ = QString::fromLatin1(downloadHash_.result().toHex());
    emit DownloadComplete(id, downloadReceived_, path);
}

void WebRequest::CancelDownload()
{
    if (!downloading_) return;
    DropDownload();
    downloading_ = false;
    CloseConnections();
}

void WebRequest::CloseConnections()
{
    // Qt keeps a connection that carried a redirect open past its reply, whatever its expiry says.
    // Only this instance's own requests use its manager, and none is in flight.
    if (!downloadReply_ && !getReply_) manager_->clearConnectionCache();
}

void WebRequest::DropDownload()
{
    if (downloadReply_) {
        downloadReply_->disconnect(this);
        downloadReply_->abort();
        downloadReply_->deleteLater();
        downloadReply_ = nullptr;
    }
    // The partial file goes with its file object.
    downloadFile_.reset();
}

// ---- GET ---------------------------------------------------------------------------------------

void WebRequest::GetRequest(const QString& url, const QString& id)
{
    if (requesting_) {
        emit refusedWhileBusy();
        return;
    }
    const QUrl target(url);
    if (!IsAllowedUrl(target)) {
        ShowStartFailure(kRefusedAddress, "GetRequest", "Only HTTPS addresses can be used: " + url);
        return;
    }
    requesting_ = true;
    requestId_ = id;
    getBody_.clear();
    getReply_ = Start(target, requestTimeLimitMs_);
    connect(getReply_, &QNetworkReply::metaDataChanged, this, &WebRequest::OnGetData);
    connect(getReply_, &QNetworkReply::readyRead, this, &WebRequest::OnGetData);
    ToldOnceOver(&WebRequest::getReply_, &WebRequest::OnGetFinished);
}

void WebRequest::OnGetData()
{
    if (!getReply_ || !getReply_->isOpen()) return;
    const QString coding = BodyCoding(getReply_);
    if (!coding.isEmpty()) {
        getBody_.clear();
        getReply_->setProperty(kFaultProperty, CodedFault("the answer", coding));
        getReply_->abort();
        return;
    }
    getBody_ += getReply_->readAll();
    // The body is held in memory: one larger than its owner expects is not waited for.
    const qint64 announced = ComparableLength(getReply_);
    if (getBody_.size() > replyLimit_ || announced > replyLimit_) {
        getBody_.clear();
        getReply_->setProperty(kFaultProperty, "the answer is larger than " + QString::number(replyLimit_) + " bytes");
        getReply_->abort();
    }
}

void WebRequest::OnGetFinished()
{
    QNetworkReply* reply = getReply_;
    if (!reply) return;
    OnGetData();
    requesting_ = false;
    getReply_ = nullptr;
    const QByteArray body = std::exchange(getBody_, QByteArray());
    reply->disconnect(this);
    reply->deleteLater();
    CloseConnections();
    requestError_ = ReplyFault(reply, body.size());
    const bool delivered = requestError_.isEmpty() && !body.isEmpty();
    responseText_ = delivered ? QString::fromUtf8(body) : QString();
    responseBody_ = delivered ? body : QByteArray();
    responseContentType_ = delivered ? reply->rawHeader("Content-Type") : QByteArray();
    emit GetRequestComplete(requestId_, delivered ? body.size() : 0, responseText_, true);
}

} // namespace kx
