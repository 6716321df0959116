#pragma once
// WebRequest: fetches a URL without blocking the window thread. One download (into a file) and one
// GET (body as text) may be in flight at once on an instance, never two of the same kind.
//
// Only HTTPS addresses are fetched, plain HTTP only on a loopback address. Redirects are followed
// by hand, each hop a request of its own sent once, decided on its headers; a redirect's body is
// never read, and no reply holds more than kReplyBuffered of a body unread, whatever the server
// sends. Redirects are held to the same rule, a request once on HTTPS stays on it, none goes back
// to an address already asked, and at most kMostRedirects are followed. Only the last answer's
// headers count. A read counts as delivered only with a 2xx status and the whole body as it is (as
// many bytes as the server announced; a body sent compressed, by Content-Encoding or by any
// transfer coding but chunked, is refused on its headers), no larger than its ceiling and within
// its time limit (over every hop); anything else is a failure: a download raises DownloadError
// and then DownloadComplete(id, 0, ""), a GET raises GetRequestComplete(id, 0, "", true).
// A download is written to its file as it arrives, with little of it in memory at any time, and its
// SHA-256 is taken from the same bytes as they are written. A download that ends without being
// delivered closes its connection at once. Instances share nothing.
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QTemporaryFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kx {

// Every download's file name starts with this, in the download folder.
inline constexpr char kDownloadFilePrefix[] = "kestrix-download-";
// A GET's body is held in memory: it may be no larger than this unless the owner says otherwise.
inline constexpr qint64 kDefaultReplyLimit = 1024 * 1024;
// No download may be larger than this: one announced larger is refused before a byte is kept.
inline constexpr qint64 kLargestDownload = qint64(1024) * 1024 * 1024;
// A download whose size the server does not announce may grow to this on disk.
inline constexpr qint64 kDefaultDownloadCeiling = kLargestDownload;
// A request follows no more redirects than this.
inline constexpr int kMostRedirects = 10;
// At most this much of any reply waits in memory to be read: the network side waits for the reader
// (a download's disk), so memory stays flat whatever a server sends and however late its headers
// are weighed.
inline constexpr qint64 kReplyBuffered = 2 * 1024 * 1024;

class WebRequest : public QObject {
    Q_OBJECT
public:
    explicit WebRequest(QObject* parent = nullptr);
    ~WebRequest() override;

    // HTTPS anywhere; plain HTTP only to this machine (tests and local services).
    static bool IsAllowedUrl(const QUrl& url);

    // Starts a download into a new file in the download folder. Refused with a beep while one
    // runs. moveTo, when given, is where the finished file is moved (an existing file there is
    // replaced).
    void Download(const QString& url, const QString& id = {}, const QString& moveTo = {});
    // Stops the download in flight, raising nothing; its partial file is removed.
    void CancelDownload();
    // Starts a GET; the body follows in GetRequestComplete. Refused with a beep while one runs.
    void GetRequest(const QString& url, const QString& id = {});

    bool Downloading() const { return downloading_; }
    bool Requesting() const { return requesting_; }
    QString DownloadID() const { return downloadId_; }
    QString RequestID() const { return requestId_; }
    QString MoveTo() const { return moveTo_; }
    // The body of the last finished GET, decoded as UTF-8; empty after a failure.
    QString ResponseText() const { return responseText_; }
    // The same body as its bytes, and the reply's Content-Type header, for an owner that reads the
    // body in its own character set; empty after a failure.
    QByteArray ResponseBody() const { return responseBody_; }
    QByteArray ResponseContentType() const { return responseContentType_; }
    // Why the last download or GET failed, for the log; empty after a success.
    QString LastDownloadError() const { return downloadError_; }
    QString LastRequestError() const { return requestError_; }
    // Whether the last download failed because its disk is full.
    bool LastDownloadDiskFull() const { return downloadDiskFull_; }
    // Whether the last download or GET was refused because the server sent it compressed.
    bool LastDownloadCompressed() const { return downloadCompressed_; }
    bool LastRequestCompressed() const { return requestCompressed_; }
    // The lower-case hex SHA-256 of the last delivered download, taken as its bytes were written;
    // empty after a failure.
    QString DownloadSha256() const { return downloadSha256_; }
    // The most bytes the last download had waiting in memory at once (never above
    // kReplyBuffered).
    qint64 MostBufferedBytes() const { return mostBuffered_; }

    // Where downloads are written; made when missing. The system's temporary folder by default.
    QString DownloadFolder() const { return downloadFolder_; }
    void SetDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
    // A read that receives nothing for this long fails, its reason saying so ("nothing arrived for
    // 30 s").
    void SetTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
    // A GET whose body grows past this many bytes fails.
    void SetReplyLimit(qint64 bytes) { replyLimit_ = bytes; }
    // A download the server announces no size for fails past this many bytes.
    void SetDownloadCeiling(qint64 bytes) { downloadCeiling_ = bytes; }
    // A GET or a download not over after this long fails, however steadily bytes come.
    void SetRequestTimeLimit(int ms) { requestTimeLimitMs_ = ms; }
    void SetDownloadTimeLimit(int ms) { downloadTimeLimitMs_ = ms; }

signals:
    // A request of a kind already in flight was refused; the program beeps.
    void refusedWhileBusy();
    void DownloadProgress(const QString& id, qint64 curBytes, qint64 maxBytes);
    void DownloadComplete(const QString& id, qint64 maxBytes, const QString& filePath);
    void DownloadError(const QString& id);
    void GetRequestComplete(const QString& id, qint64 maxBytes, const QString& value, bool async);

private:
    // One read followed across its redirects: each hop a reply of its own.
    struct Chain {
        QPointer<QNetworkReply> reply; // the hop in flight
        QList<QUrl> asked;             // every address asked, the first included
        bool onHttps = false;          // once on HTTPS, never off it
        QTimer* limit = nullptr;       // the read's time limit, over all its hops
    };

    // Starts a read: its time limit, then its first hop.
    void Begin(Chain& chain, const QUrl& url, int timeLimitMs);
    // Sends one hop and ties it to the handlers of its read's kind.
    void Hop(Chain& chain, const QUrl& url);
    // toDisk: the body goes to a file as it arrives, never faster than it is written.
    QNetworkReply* Send(const QUrl& url, bool toDisk);
    // True when the hop in flight is a redirect, whose body is never read: the first time, the
    // redirect is followed with a new hop, or the read fails when it breaks a rule.
    bool Redirected(Chain& chain);
    // Ends the read in flight as a failure for this reason.
    static void Fail(Chain& chain, const QString& why);
    // Calls handler once the hop is over, never inside the call that ended it.
    void ToldOnceOver(Chain WebRequest::*chain, QNetworkReply* reply, void (WebRequest::*handler)());
    void ShowStartFailure(int number, const QString& call, const QString& description);
    void OnDownloadHeaders();
    void OnDownloadData();
    // Ends the download in flight as a failure for this reason; nothing more is written.
    void StopDownload(const QString& why);
    void OnDownloadFinished();
    void OnGetData();
    void OnGetFinished();
    void DropDownload();
    // Closes every connection this instance holds open, when it has nothing in flight.
    void CloseConnections();
    // Empty when the reply delivered its whole body with a 2xx status, else why not.
    static QString ReplyFault(QNetworkReply* reply, qint64 received);

    QNetworkAccessManager* manager_;
    bool downloading_ = false;
    QString downloadId_;
    QString moveTo_;
    bool requesting_ = false;
    QString requestId_;
    QString responseText_;
    QByteArray responseBody_;
    QByteArray responseContentType_;
    QString downloadError_;
    bool downloadDiskFull_ = false;
    bool downloadCompressed_ = false;
    QString downloadSha256_;
    QString requestError_;
    bool requestCompressed_ = false;
    QString downloadFolder_;
    int transferTimeoutMs_ = 30000;
    qint64 replyLimit_ = kDefaultReplyLimit;
    qint64 downloadCeiling_ = kDefaultDownloadCeiling;
    int requestTimeLimitMs_ = 60 * 1000;
    int downloadTimeLimitMs_ = 30 * 60 * 1000;

    Chain download_;
    std::unique_ptr<QTemporaryFile> downloadFile_;
    qint64 downloadReceived_ = 0;
    QCryptographicHash downloadHash_{QCryptographicHash::Sha256};
    qint64 mostBuffered_ = 0;
    bool downloadStopped_ = false; // a write failed or the body grew too large: nothing more is written
    Chain get_;
    QByteArray getBody_;
};

} // namespace kx
