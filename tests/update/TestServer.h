#pragma once
// A small HTTP server on 127.0.0.1 for the update tests: each path answers as its route says,
// at once or after a delay, in slow pieces or streamed as fast as the connection goes, with an error status, a body
// shorter than announced, a body without end (in timed pieces or in chunks as fast as it goes), or
// not at all until released; over plain HTTP or
// over TLS with a test certificate; in the test's thread or in one of its own. Every request
// target and head is recorded in arrival order, a kept-alive connection takes one request after
// another, and the connections open and those the client closed early are counted.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kxtest {

struct Route {
    int status = 200;
    QByteArray body;
    // Announced length; the body's own length when unset.
    std::optional<qint64> contentLength;
    QByteArray extraHeaders; // whole lines, each ending "\r\n"
    // Sent in pieces of this size, one piece per timer tick (0: all at once).
    int pieceSize = 0;
    int pieceDelayMs = 1;
    // Held requests get no answer until Release.
    bool hold = false;
    // No Content-Length: the body ends when the connection closes.
    bool noLength = false;
    // The pieces start over from the body's beginning for ever (needs pieceSize).
    bool endless = false;
    // When set, the body is sent over and over until this many bytes have gone, as fast as the
    // connection takes them, and this is the length announced unless contentLength says otherwise.
    qint64 streamed = 0;
    // No Content-Length: the body is sent chunked, one chunk after another without end, as fast as
    // the connection takes them.
    bool chunkedForever = false;
    // No "Connection: close": the connection may carry another request after this answer.
    bool keepAlive = false;
    // The answer starts this long after the request came.
    int delayMs = 0;
};

inline Route Text(const QByteArray& body, int status = 200) { return Route{.status = status, .body = body}; }

// A certificate for 127.0.0.1 (valid 2000 to 2099) and its key, made for these tests only.
inline QSslCertificate TestCertificate()
{
    return QSslCertificate(QByteArrayLiteral("-----BEGIN CERTIFICATE-----\n"
                                             "MIIBWzCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
                                             "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjA5OTEyMzEyMzU5NTlaMBQxEjAQBgNVBAMM\n"
                                             "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABB4YHs3HillJ2AsI\n"
                                             "17Qb9nzx03lFOvznnP8Xk74wg4GOG4+4fHBVc0HP43QlTVhuOxZEhsifRCEAaHX5\n"
                                             "bWbLgbSjQzBBMA8GA1UdEQQIMAaHBH8AAAEwDwYDVR0TAQH/BAUwAwEB/zAdBgNV\n"
                                             "HQ4EFgQUD67aqQYbXXfl3FIe0pHGku9fn7UwCgYIKoZIzj0EAwIDRwAwRAIgL5/y\n"
                                             "algLxARuc09XTA4M0UJkNOQLBXSx5/FJv7N/nbECIG+mi18ui6a7wsJpprJR14Pl\n"
                                             "jIBH9QM+5mjHqGoWLnEz\n"
                                             "-----END CERTIFICATE-----\n"));
}
inline QSslKey TestCertificateKey()
{
    return QSslKey(QByteArrayLiteral("-----BEGIN PRIVATE KEY-----\n"
                                     "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgWEBq/HjylgJut/Ug\n"
                                     "ZRGa627uolIKgL3KXGZkqnBD3VShRANCAAQeGB7Nx4pZSdgLCNe0G/Z88dN5RTr8\n"
                                     "55z/F5O+MIOBjhuPuHxwVXNBz+N0JU1YbjsWRIbIn0QhAGh1+W1my4G0\n"
                                     "-----END PRIVATE KEY-----\n"),
                   QSsl::Ec);
}

// While it lives, the program trusts the test certificate, as it trusts a real service's.
class TrustTestCertificate {
public:
    TrustTestCertificate() : saved_(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration c = saved_;
        c.addCaCertificate(TestCertificate());
        QSslConfiguration::setDefaultConfiguration(c);
    }
    ~TrustTestCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }

private:
    QSslConfiguration saved_;
};

// Hands out connections that speak TLS with the test certificate.
class TlsServer : public QTcpServer {
public:
    // Application protocols offered in the handshake, most wanted first (none unless set); the
    // answers themselves are always HTTP/1.1.
    QList<QByteArray> protocols;
    // The protocol each connection settled on, as its handshake ended.
    QList<QByteArray> negotiated;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(descriptor)) {
            delete s;
            return;
        }
        if (!protocols.isEmpty()) {
            QSslConfiguration c = s->sslConfiguration();
            c.setAllowedNextProtocols(protocols);
            s->setSslConfiguration(c);
        }
        connect(s, &QSslSocket::encrypted, this,
                [this, s] { negotiated << s->sslConfiguration().nextNegotiatedProtocol(); });
        s->setLocalCertificate(TestCertificate());
        s->setPrivateKey(TestCertificateKey());
        addPendingConnection(s);
        s->startServerEncryption();
    }
};

class TestServer : public QObject {
public:
    explicit TestServer(bool tls = false) : tls_(tls), server_(tls ? new TlsServer : new QTcpServer)
    {
        server_->listen(QHostAddress::LocalHost, 0);
        connect(server_.get(), &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) Accept(s);
        });
    }

    QString Base() const
    {
        return QString(tls_ ? "https" : "http") + "://127.0.0.1:" + QString::number(server_->serverPort());
    }
    // Over TLS: the application protocols offered, and those the connections settled on.
    void OfferProtocols(const QList<QByteArray>& protocols) { Tls()->protocols = protocols; }
    QList<QByteArray> Negotiated() const { return Tls()->negotiated; }
    QHash<QString, Route> routes;    // by path, without the query
    QStringList requests;            // request targets (path and query) as they arrived
    QList<QByteArray> heads;         // each request's head (request line and header lines)
    std::function<void(const QString&)> onRequest;
    int Answered() const { return answered_; } // answers sent to their end (or cut short)
    int Held() const { return int(held_.size()); }
    // Connections the client closed before the server had ended them.
    int ClosedByClient() const { return closedByClient_; }
    // Bytes handed to the connections' sockets as they took them, heads included.
    qint64 Written() const { return written_; }
    // Connections open now, from either side.
    int OpenConnections() const { return open_; }

    // Answers every held request with its route's answer, the hold lifted.
    void Release()
    {
        auto held = std::move(held_);
        held_.clear();
        for (auto& [socket, path] : held) {
            if (!socket) continue;
            Route r = routes.value(path, Text("not found", 404));
            r.hold = false;
            Answer(socket, r);
        }
    }
    // A port on this machine where nothing listens.
    static QString RefusingBase()
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        const quint16 port = s.serverPort();
        s.close();
        return "http://127.0.0.1:" + QString::number(port);
    }

private:
    TlsServer* Tls() const
    {
        Q_ASSERT(tls_);
        return static_cast<TlsServer*>(server_.get());
    }
    void Accept(QTcpSocket* s)
    {
        s->setParent(this);
        ++open_;
        connect(s, &QTcpSocket::bytesWritten, this, [this](qint64 n) { written_ += n; });
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            // A kept-alive connection takes its next request once the answer before is over.
            if (s->property("kxIdle").toBool()) {
                s->setProperty("kxIdle", false);
                buffer->clear();
            }
            if (buffer->contains("\r\n\r\n")) {
                s->readAll();
                return;
            }
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            heads << buffer->left(end);
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
            const QString path = QUrl(target).path();
            requests << target;
            if (onRequest) onRequest(target);
            const Route r = routes.value(path, Text("not found", 404));
            if (r.hold) held_.push_back({QPointer<QTcpSocket>(s), path});
            else if (r.delayMs > 0) QTimer::singleShot(r.delayMs, s, [this, s, r] { Answer(s, r); });
            else Answer(s, r);
        });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            --open_;
            if (!s->property("kxEnded").toBool()) ++closedByClient_;
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }

    void Answer(QTcpSocket* s, const Route& r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 300 ? " OK" : " Failed") + "\r\n";
        if (r.chunkedForever) head += "Transfer-Encoding: chunked\r\n";
        else if (!r.noLength)
            head += "Content-Length: " +
                    QByteArray::number(r.contentLength.value_or(r.streamed > 0 ? r.streamed : r.body.size())) + "\r\n";
        if (r.keepAlive) s->setProperty("kxKeepAlive", true);
        else head += "Connection: close\r\n";
        head += r.extraHeaders + "\r\n";
        s->write(head);
        if (r.chunkedForever) {
            Stream(s, QByteArray::number(r.body.size(), 16) + "\r\n" + r.body + "\r\n",
                   std::numeric_limits<qint64>::max());
            return;
        }
        if (r.streamed > 0) {
            Stream(s, r.body, r.streamed);
            return;
        }
        if (r.pieceSize <= 0) {
            s->write(r.body);
            Finish(s);
            return;
        }
        auto timer = new QTimer(s);
        auto offset = std::make_shared<qsizetype>(0);
        QPointer<QTcpSocket> socket(s);
        connect(timer, &QTimer::timeout, s, [this, socket, timer, offset, r] {
            if (!socket) return;
            socket->write(r.body.mid(*offset, r.pieceSize));
            *offset += r.pieceSize;
            if (r.endless && *offset >= r.body.size()) *offset = 0;
            if (*offset >= r.body.size()) {
                timer->stop();
                Finish(socket);
            }
        });
        timer->start(r.pieceDelayMs);
    }

    // Keeps a few copies of the body waiting in the socket until `total` bytes have gone: however
    // large the whole, only those few are held.
    void Stream(QTcpSocket* s, const QByteArray& body, qint64 total)
    {
        auto left = std::make_shared<qint64>(total);
        auto more = [this, s, body, left] {
            while (*left > 0 && s->bytesToWrite() < 4 * body.size()) {
                const qint64 n = std::min<qint64>(*left, body.size());
                s->write(body.constData(), n);
                *left -= n;
            }
            if (*left == 0) {
                *left = -1;
                Finish(s);
            }
        };
        connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    }

    void Finish(QTcpSocket* s)
    {
        ++answered_;
        // Kept alive, the connection stays open for the client to reuse or close.
        if (s->property("kxKeepAlive").toBool()) {
            s->setProperty("kxIdle", true);
            return;
        }
        s->setProperty("kxEnded", true);
        s->disconnectFromHost();
    }

    bool tls_;
    std::unique_ptr<QTcpServer> server_;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> held_;
    int answered_ = 0;
    int closedByClient_ = 0;
    int open_ = 0;
    qint64 written_ = 0;
};

// A TestServer in a thread of its own, as a real service is: it answers however busy the test's
// thread is, so a client that reads more slowly than it sends falls behind. Routes are set with
// SetRoute before the requests they answer.
class ThreadedTestServer {
public:
    ThreadedTestServer()
    {
        thread_.start();
        anchor_.moveToThread(&thread_);
        InThread([this] {
            server_ = new TestServer;
            base_ = server_->Base();
        });
    }
    ~ThreadedTestServer()
    {
        InThread([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }
    QString Base() const { return base_; }
    void SetRoute(const QString& path, const Route& route)
    {
        InThread([&] { server_->routes[path] = route; });
    }
    int ClosedByClient()
    {
        int closed = 0;
        InThread([&] { closed = server_->ClosedByClient(); });
        return closed;
    }
    int Held()
    {
        int held = 0;
        InThread([&] { held = server_->Held(); });
        return held;
    }
    // Returns once the held answers have begun.
    void Release()
    {
        InThread([&] { server_->Release(); });
    }
    qint64 Written()
    {
        qint64 written = 0;
        InThread([&] { written = server_->Written(); });
        return written;
    }
    // The request targets as they arrived.
    QStringList Requests()
    {
        QStringList requests;
        InThread([&] { requests = server_->requests; });
        return requests;
    }

private:
    template <class F>
    void InThread(F&& f)
    {
        QMetaObject::invokeMethod(&anchor_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject anchor_;
    TestServer* server_ = nullptr;
    QString base_;
};

} // namespace kxtest
