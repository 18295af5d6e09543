#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and a port the system picks, for tests: it answers each
// path from a table and keeps every request it got. It runs on the test's Qt event loop.
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

namespace nvx::testing {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
};

class LocalHttpServer : public QObject {
  public:
    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    bool ok() const { return server_.isListening(); }
    QString url(const QString& path) const {
        return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // Paths not in the table answer 404.
    void answer(const QByteArray& path, HttpAnswer answer) { answers_[path] = std::move(answer); }
    const std::vector<HttpRequest>& requests() const { return requests_; }
    // Stops taking connections: later requests are refused. A client may hold connections it
    // opened ahead of its requests (Qt's network access does): those are dropped too.
    void close() {
        server_.close();
        for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) socket->abort();
    }

  private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest request;
            QList<QByteArray> lines = buffer->left(end).split('\n');
            QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length) return;
            request.body = buffer->mid(end + 4, length);
            QByteArray path = request.target.left(
                request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
            requests_.push_back(request);
            HttpAnswer reply = answers_.value(path, HttpAnswer{404, "not found", "text/plain"});
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                              " X\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                              "\r\nConnection: close\r\n\r\n";
            socket->write(head + reply.body);
            socket->disconnectFromHost();
            buffer->clear();
        });
    }

    QTcpServer server_;
    QHash<QByteArray, HttpAnswer> answers_;
    std::vector<HttpRequest> requests_;
};

}  // namespace nvx::testing
