#include "app/FileHandOver.h"

#include "platform/SingleInstancePlace.h"

#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

namespace tavrin::app {
namespace {

// Marks a message of this program, so that a stray client is not taken for one.
constexpr quint32 kMessageMagic = 0x544C4631; // "TLF1"
constexpr char kTaken = 'k';
// Far more than any file list a desktop hands over; a client sending more is dropped.
constexpr qint64 kMaxMessageBytes = 4 * 1024 * 1024;

// The socket's folder is the user's alone, so nobody else can have put a socket of
// their own there, or replace ours.
bool InPrivateFolder(const QString& socketPath)
{
    return platform::IsPrivateFolder(QFileInfo(socketPath).absolutePath().toStdString());
}

// The process at the other end runs as this user.
bool PeerIsThisUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    return fd >= 0 && platform::PeerIsThisUser(static_cast<int>(fd));
}

} // namespace

FileHandOver::FileHandOver(QObject* parent)
    : QObject(parent)
    , server_(new QLocalServer(this))
{
    // Other users may not hand files to this user's window.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &FileHandOver::OnNewConnection);
}

QString FileHandOver::SocketPathForLock(const QString& lockPath)
{
    QString path = lockPath;
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    return path + QStringLiteral(".socket");
}

bool FileHandOver::Listen(const QString& socketPath)
{
    if (!InPrivateFolder(socketPath))
        return false;
    QLocalServer::removeServer(socketPath);
    return server_->listen(socketPath);
}

void FileHandOver::OnNewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            // Another user's process: it learns nothing and hands nothing over.
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void FileHandOver::OnReadyRead(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kMaxMessageBytes) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_0);
    in.startTransaction();
    quint32 magic = 0;
    in >> magic;
    if (in.status() == QDataStream::Ok && magic != kMessageMagic) {
        // Not one of ours: drop it at once rather than wait for a list that never comes.
        socket->abort();
        return;
    }
    QStringList files;
    in >> files;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    socket->write(&kTaken, 1);
    socket->flush();
    emit filesReceived(files);
    socket->disconnectFromServer();
}

bool FileHandOver::Send(const QString& socketPath, const QStringList& files, int timeoutMs)
{
    // Whatever listens there learns the names of the user's files: it must be this
    // user's own socket in this user's own folder, and its server this user's process.
    if (!InPrivateFolder(socketPath) || !platform::IsOwnEntry(socketPath.toStdString(), S_IFSOCK))
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!PeerIsThisUser(socket)) {
        socket.abort();
        return false;
    }
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMessageMagic << files;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kTaken;
}

} // namespace tavrin::app
