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
const QString kRedirectLoop = QStringLiteral("too many redirects (a redirect loop)");
const QString kTooManyRedirects = "too many redirects (more than " + QString::number(kMostRedirects) + ")";

// A download's file, written without Qt's buffer: each piece reaches the system as it comes, so a
// failed write is known, with the system's reason, at the piece that failed.
class DownloadFile : public QTemporaryFile {
public:
    using QTemporaryFile::QTemporaryFile;
    bool OpenUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

bool IsHttps(const QUrl& url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

// An answer that sends the request elsewhere. 305 (use a proxy) is not followed: it is a failure
// like any other status that is not 2xx, and so is a redirect that names no address.
bool IsRedirect(QNetworkReply* reply)
{
    switch (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) {
    case 301: case 302: case 303: case 307: case 308:
        return !reply->rawHeader("Location").trimmed().isEmpty();
    default:
        return false;
    }
}

// The length the server announced for the body; -1 when there is none. Bodies are asked for as
// they are and Qt expands none it did not ask to be compressed, so the bytes received are the
// bytes it counts.
qint64 ComparableLength(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

QString ForTheLog(const QByteArray& header) { return QString::fromLatin1(header.left(40)).simplified(); }

// An address as the server gave it, quoted for the log and cut short when long.
QString Quoted(const QByteArray& address)
{
    constexpr int kMostShown = 300;
    return '"' + QString::fromLatin1(address.left(kMostShown)) + (address.size() > kMostShown ? "...\"" : "\"");
}

// "30 s", or "300 ms" for a time that is not whole seconds.
QString Duration(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) + " s" : QString::number(ms) + " ms";
}

// How a delivered body came coded other than as it is, cut short for the log; empty when it came
// as it is. Its Content-Encoding ("gzip"…), or a Transfer-Encoding that names any coding but
// chunked: Qt takes off chunked alone and hands over whatever coding is left as the body. An
// error status or a redirect is not a delivery: its body is never used.
QString BodyCoding(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) return {};
    const QByteArray content = reply->rawHeader("Content-Encoding").trimmed();
    if (!content.isEmpty() && content.compare("identity", Qt::CaseInsensitive) != 0) return ForTheLog(content);
    // Several header lines reach here joined by commas.
    const QByteArray transfer = reply->rawHeader("Transfer-Encoding");
    for (const QByteArray& coding : transfer.split(',')) {
        const QByteArray name = coding.trimmed();
        if (!name.isEmpty() && name.compare("chunked", Qt::CaseInsensitive) != 0)
            return "Transfer-Encoding: " + ForTheLog(transfer);
    }
    return {};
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
    // The idle timeout never fires while bytes keep trickling in, nor while one redirect follows
    // another: this ends the read regardless.
    for (Chain* chain : {&download_, &get_}) {
        chain->limit = new QTimer(this);
        chain->limit->setSingleShot(true);
        connect(chain->limit, &QTimer::timeout, this, [chain] {
            if (chain->reply && !chain->reply->isFinished())
                Fail(*chain, "not over within " + QString::number(chain->limit->interval()) + " ms");
        });
    }
}

WebRequest::~WebRequest()
{
    // Nothing is raised once the owner is going; a partial download is not left behind.
    if (get_.reply) {
        get_.reply->disconnect(this);
        get_.reply->abort();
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

void WebRequest::Begin(Chain& chain, const QUrl& url, int timeLimitMs)
{
    chain.asked.clear();
    chain.onHttps = false;
    chain.limit->start(timeLimitMs);
    Hop(chain, url);
}

void WebRequest::Hop(Chain& chain, const QUrl& url)
{
    const bool toDisk = &chain == &download_;
    QNetworkReply* reply = Send(url, toDisk);
    chain.reply = reply;
    chain.asked.append(url);
    chain.onHttps = chain.onHttps || IsHttps(url);
    if (toDisk) {
        connect(reply, &QNetworkReply::metaDataChanged, this, &WebRequest::OnDownloadHeaders);
        connect(reply, &QNetworkReply::readyRead, this, &WebRequest::OnDownloadData);
        ToldOnceOver(&WebRequest::download_, reply, &WebRequest::OnDownloadFinished);
        // Only the download's own progress is reported, never that of a GET beside it or of a
        // redirect's body.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (downloading_ && total != 0 && !IsRedirect(reply)) emit DownloadProgress(downloadId_, received, total);
        });
    } else {
        connect(reply, &QNetworkReply::metaDataChanged, this, &WebRequest::OnGetData);
        connect(reply, &QNetworkReply::readyRead, this, &WebRequest::OnGetData);
        ToldOnceOver(&WebRequest::get_, reply, &WebRequest::OnGetFinished);
    }
}

QNetworkReply* WebRequest::Send(const QUrl& url, bool toDisk)
{
    QNetworkRequest request(url);
    // Always ask the server: an update answer must never come from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Over HTTP/2 Qt takes in whatever the server sends, read buffer or not: every read keeps to
    // HTTP/1.1, where the network side waits for its reader (a download's disk).
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Nor is a connection kept for another request: it closes with its read, whatever becomes of
    // it (a download's file, a redirect refused).
    request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    // Qt 6.4 follows a redirect inside one reply with a second network request object while the
    // first may still answer to it: a hop can be sent twice and the first hop's headers (its
    // Content-Length) can outlive it. Each hop here is a reply of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kestrix Toolkit"));
    // Left to itself Qt asks for gzip and expands it, and a few megabytes could expand to far more
    // than any ceiling counts: bodies are asked for as they are, and Qt expands none it did not
    // ask for. One that comes compressed anyway is refused on its headers.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = manager_->get(request);
    // Unbounded, a reply takes in its body as fast as the server sends it, whether or not anyone
    // reads it: a redirect's body, never read, or any body while the window thread is busy. Qt's
    // network thread, reading a fast sender without pause, then never gets to anything else, not
    // even the next hop. Set before the request goes out, so before any byte is held. With the
    // body's end Qt hands over what its network side still holds on top of the read buffer, up to
    // as much again: hence half the bound.
    reply->setReadBufferSize(kReplyBuffered / 2);
    return reply;
}

bool WebRequest::Redirected(Chain& chain)
{
    QNetworkReply* reply = chain.reply;
    if (!reply || !IsRedirect(reply)) return false;
    // Weighed once: a redirect refused stays the read's answer, with its reason.
    if (!reply->property(kFaultProperty).toString().isEmpty()) return true;
    // A relative address is taken from the hop's own.
    const QByteArray location = reply->rawHeader("Location").trimmed();
    const QUrl given = QUrl::fromEncoded(location);
    const QUrl to = reply->url().resolved(given).adjusted(QUrl::RemoveFragment);
    const bool web = IsHttps(to) || to.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    // Followed only where a first request could have gone, and once on HTTPS never off it; nor
    // back to an address already asked, or past a few.
    if (!given.isValid() || !to.isValid() || (web && to.host().isEmpty())) {
        Fail(chain, "redirected to an address that cannot be read: " + Quoted(location));
    } else if (!IsAllowedUrl(to) || (chain.onHttps && !IsHttps(to))) {
        Fail(chain, "redirected to an address that is not HTTPS: " + to.toString(QUrl::RemoveUserInfo));
    } else if (chain.asked.contains(to)) {
        Fail(chain, kRedirectLoop);
    } else if (chain.asked.size() > kMostRedirects) {
        Fail(chain, kTooManyRedirects);
    } else {
        // The hop ends with its headers: its body is not read and its connection not kept.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        Hop(chain, to);
    }
    return true;
}

void WebRequest::Fail(Chain& chain, const QString& why)
{
    chain.reply->setProperty(kFaultProperty, why);
    chain.reply->abort();
}

void WebRequest::ToldOnceOver(Chain WebRequest::*chain, QNetworkReply* reply, void (WebRequest::*handler)())
{
    // Queued: abort() raises finished() before it closes the connection, so an owner told there,
    // who may keep a box up for as long as the user takes, would hold the connection open with the
    // server's bytes queued in it. Told later, the connection is closed by then.
    connect(
        reply, &QNetworkReply::finished, this,
        [this, chain, handler, over = QPointer<QNetworkReply>(reply)] {
            // A hop dropped meanwhile (cancelled, or a redirect followed) is not reported.
            if (over && over == (this->*chain).reply) (this->*handler)();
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
    // Every other end this program puts to a reply gives its reason or is never told: a reply
    // cancelled without one was ended by Qt's transfer timeout, which names nothing.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        return "nothing arrived for " + Duration(reply->request().transferTimeout());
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
    Begin(download_, target, downloadTimeLimitMs_);
}

void WebRequest::OnDownloadHeaders()
{
    if (!download_.reply || downloadStopped_ || Redirected(download_)) return;
    const QString coding = BodyCoding(download_.reply);
    if (!coding.isEmpty()) {
        downloadCompressed_ = true;
        StopDownload(CodedFault("the file", coding));
        return;
    }
    const QVariant length = download_.reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kLargestDownload)
        StopDownload("the server announced " + QString::number(length.toLongLong()) + " bytes, more than the " +
                     QString::number(kLargestDownload) + " a download may have");
}

void WebRequest::OnDownloadData()
{
    QNetworkReply* reply = download_.reply;
    if (!reply || !downloadFile_ || !reply->isOpen()) return;
    // The headers are weighed before any byte is kept, whichever signal comes first; a redirect's
    // body is never kept.
    OnDownloadHeaders();
    if (downloadStopped_ || reply != download_.reply || IsRedirect(reply)) return;
    mostBuffered_ = std::max(mostBuffered_, reply->bytesAvailable());
    const QByteArray chunk = reply->readAll();
    downloadReceived_ += chunk.size();
    // Never more than the server announced, nor past the ceiling when it announced nothing.
    const qint64 announced = ComparableLength(reply);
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
    Fail(download_, why);
}

void WebRequest::OnDownloadFinished()
{
    QNetworkReply* reply = download_.reply;
    if (!reply || !downloadFile_) return;
    OnDownloadData();
    if (reply != download_.reply) return; // a redirect, followed: the download goes on
    download_.limit->stop();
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
    download_.reply = nullptr;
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
    if (!download_.reply && !get_.reply) manager_->clearConnectionCache();
}

void WebRequest::DropDownload()
{
    download_.limit->stop();
    if (QNetworkReply* reply = download_.reply) {
        download_.reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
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
    requestCompressed_ = false;
    getBody_.clear();
    Begin(get_, target, requestTimeLimitMs_);
}

void WebRequest::OnGetData()
{
    QNetworkReply* reply = get_.reply;
    if (!reply || !reply->isOpen() || Redirected(get_)) return;
    const QString coding = BodyCoding(reply);
    if (!coding.isEmpty()) {
        getBody_.clear();
        requestCompressed_ = true;
        Fail(get_, CodedFault("the answer", coding));
        return;
    }
    getBody_ += reply->readAll();
    // The body is held in memory: one larger than its owner expects is not waited for.
    const qint64 announced = ComparableLength(reply);
    if (getBody_.size() > replyLimit_ || announced > replyLimit_) {
        getBody_.clear();
        Fail(get_, "the answer is larger than " + QString::number(replyLimit_) + " bytes");
    }
}

void WebRequest::OnGetFinished()
{
    QNetworkReply* reply = get_.reply;
    if (!reply) return;
    OnGetData();
    if (reply != get_.reply) return; // a redirect, followed: the request goes on
    get_.limit->stop();
    requesting_ = false;
    get_.reply = nullptr;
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
