#pragma once
// A small HTTP server on 127.0.0.1 for the update tests: each path answers as its route says,
// at once or in slow pieces, with an error status, a body shorter than announced, or not at all
// until released. Every request target is recorded in arrival order.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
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
};

inline Route Text(const QByteArray& body, int status = 200) { return Route{.status = status, .body = body}; }

class TestServer : public QObject {
public:
    TestServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) Accept(s);
        });
    }

    QString Base() const { return "http://127.0.0.1:" + QString::number(server_.serverPort()); }
    QHash<QString, Route> routes;    // by path, without the query
    QStringList requests;            // request targets (path and query) as they arrived
    std::function<void(const QString&)> onRequest;
    int Answered() const { return answered_; } // answers sent to their end (or cut short)
    int Held() const { return int(held_.size()); }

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
    void Accept(QTcpSocket* s)
    {
        s->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
            if (buffer->contains("\r\n\r\n")) {
                s->readAll();
                return;
            }
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString target = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
            const QString path = QUrl(target).path();
            requests << target;
            if (onRequest) onRequest(target);
            const Route r = routes.value(path, Text("not found", 404));
            if (r.hold) held_.push_back({QPointer<QTcpSocket>(s), path});
            else Answer(s, r);
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }

    void Answer(QTcpSocket* s, const Route& r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 300 ? " OK" : " Failed") + "\r\n";
        head += "Content-Length: " + QByteArray::number(r.contentLength.value_or(r.body.size())) + "\r\n";
        head += "Connection: close\r\n" + r.extraHeaders + "\r\n";
        s->write(head);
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
            if (*offset >= r.body.size()) {
                timer->stop();
                Finish(socket);
            }
        });
        timer->start(r.pieceDelayMs);
    }

    void Finish(QTcpSocket* s)
    {
        ++answered_;
        s->disconnectFromHost();
    }

    QTcpServer server_;
    std::vector<std::pair<QPointer<QTcpSocket>, QString>> held_;
    int answered_ = 0;
};

} // namespace kxtest
