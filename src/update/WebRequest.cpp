#include "update/WebRequest.h"

#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

namespace kx {

namespace {
// The error number shown when an address is refused before anything is sent.
constexpr int kRefusedAddress = int(QNetworkReply::ProtocolUnknownError);
constexpr int kNoFile = int(QNetworkReply::UnknownContentError);
const char kFaultProperty[] = "kxFault";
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

QNetworkReply* WebRequest::Start(const QUrl& url)
{
    QNetworkRequest request(url);
    // Always ask the server: an update answer must never come from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Kestrix Toolkit"));
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = manager_->get(request);
    // A redirect is followed only where a first request could have gone.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (IsAllowedUrl(to)) {
            emit reply->redirectAllowed();
            return;
        }
        reply->setProperty(kFaultProperty, "redirected to an address that is not HTTPS: " + to.toString());
        reply->abort();
    });
    return reply;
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
    if (reply->error() != QNetworkReply::NoError) return reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return QStringLiteral("no HTTP status in the answer");
    const int code = status.toInt();
    if (code < 200 || code > 299)
        return "the server answered " + QString::number(code) + " " +
               reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // A compressed body is counted after unpacking, so its announced length cannot be compared.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if ((encoding.isEmpty() || encoding == "identity") && length.isValid() && length.toLongLong() != received)
        return "received " + QString::number(received) + " of the " + QString::number(length.toLongLong()) +
               " bytes announced";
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
    auto file = std::make_unique<QTemporaryFile>(downloadFolder_ + "/" + kDownloadFilePrefix + "XXXXXX");
    file->setAutoRemove(false);
    if (!file->open()) {
        ShowStartFailure(kNoFile, "Download", "No file can be made in " + downloadFolder_ + ": " + file->errorString());
        return;
    }
    downloading_ = true;
    downloadId_ = id;
    moveTo_ = moveTo;
    downloadError_.clear();
    downloadReceived_ = 0;
    downloadWriteFailed_ = false;
    downloadFile_ = std::move(file);
    downloadReply_ = Start(target);
    connect(downloadReply_, &QNetworkReply::readyRead, this, &WebRequest::OnDownloadData);
    connect(downloadReply_, &QNetworkReply::finished, this, &WebRequest::OnDownloadFinished);
    // Only the download's own progress is reported, never that of a GET beside it.
    connect(downloadReply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (downloading_ && total != 0) emit DownloadProgress(downloadId_, received, total);
    });
}

void WebRequest::OnDownloadData()
{
    if (!downloadReply_ || !downloadFile_ || !downloadReply_->isOpen()) return;
    const QByteArray chunk = downloadReply_->readAll();
    downloadReceived_ += chunk.size();
    if (downloadWriteFailed_) return;
    if (downloadFile_->write(chunk) != chunk.size()) {
        downloadWriteFailed_ = true;
        downloadReply_->setProperty(kFaultProperty, "could not write " + downloadFile_->fileName() + ": " +
                                                        downloadFile_->errorString());
        downloadReply_->abort();
    }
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
    if (fault.isEmpty() && !downloadFile_->flush()) fault = "could not write " + downloadFile_->fileName();
    QString path = downloadFile_->fileName();
    downloadFile_->close();
    downloadFile_.reset();
    downloadReply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    if (fault.isEmpty() && !moveTo_.isEmpty()) {
        if (QFile::exists(moveTo_)) QFile::remove(moveTo_);
        if (QFile::rename(path, moveTo_)) path = moveTo_;
        else fault = "could not move the download to " + moveTo_;
    }
    if (!fault.isEmpty()) {
        // A partial or wrong file is never left to look like a finished one.
        QFile::remove(path);
        downloadError_ = fault;
        emit DownloadError(id);
        emit DownloadComplete(id, 0, QString());
        return;
    }
    downloadError_.clear();
    emit DownloadComplete(id, downloadReceived_, path);
}

void WebRequest::CancelDownload()
{
    if (!downloading_) return;
    DropDownload();
    downloading_ = false;
}

void WebRequest::DropDownload()
{
    if (downloadReply_) {
        downloadReply_->disconnect(this);
        downloadReply_->abort();
        downloadReply_->deleteLater();
        downloadReply_ = nullptr;
    }
    if (downloadFile_) {
        const QString path = downloadFile_->fileName();
        downloadFile_->close();
        downloadFile_.reset();
        QFile::remove(path);
    }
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
    getReply_ = Start(target);
    connect(getReply_, &QNetworkReply::finished, this, &WebRequest::OnGetFinished);
}

void WebRequest::OnGetFinished()
{
    QNetworkReply* reply = getReply_;
    if (!reply) return;
    requesting_ = false;
    getReply_ = nullptr;
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    reply->disconnect(this);
    reply->deleteLater();
    requestError_ = ReplyFault(reply, body.size());
    const bool delivered = requestError_.isEmpty() && !body.isEmpty();
    responseText_ = delivered ? QString::fromUtf8(body) : QString();
    emit GetRequestComplete(requestId_, delivered ? body.size() : 0, responseText_, true);
}

} // namespace kx
