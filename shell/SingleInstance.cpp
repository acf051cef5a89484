/*
 * One process per user and name wins a non-blocking flock, and a local socket named like the lock
 * file carries requests to it. Acquire comes first. Listen follows only when it returned true,
 * since it removes whatever socket has that name and would otherwise cut off a running instance. A
 * refused process calls AskFirstToActivate instead.
 */
#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

namespace {
constexpr char kActivate[] = "activate\n";
}

CSingleInstance::CSingleInstance(std::string name) {
    // The name "kivora" under uid 1000 gives the socket "kivora-1000" and the lock file
    // "kivora-1000.lock".
    server_ = name + "-" + std::to_string(::getuid());
    lockPath_ = kiv::JoinPath(kiv::RuntimeDir(), server_ + ".lock");
}

CSingleInstance::~CSingleInstance() {
    // The server goes before the lock, so its socket name is given up before another process can
    // win the lock and listen under it.
    listener_.reset();
    if (lock_ >= 0) ::close(lock_);
}

bool CSingleInstance::Acquire() {
    // A second open of the file would conflict with our own flock and be refused, so a repeated
    // call must stop here.
    if (lock_ >= 0) return true;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which could otherwise hold
    // the lock after this process ends.
    const int fd = kiv::SysOpen(lockPath_, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true; // no place for a lock: run unguarded rather than not at all
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock_ = fd;
    return true;
}

bool CSingleInstance::Listen(std::function<void()> onActivate) {
    // A server left behind by a process that was killed is stale: we hold the lock.
    QLocalServer::removeServer(QString::fromStdString(server_));
    listener_ = std::make_unique<QLocalServer>();
    listener_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!listener_->listen(QString::fromStdString(server_))) return false;
    QObject::connect(listener_.get(), &QLocalServer::newConnection, listener_.get(),
                     [this, onActivate = std::move(onActivate)] {
                         while (QLocalSocket* s = listener_->nextPendingConnection()) {
                             QObject::connect(s, &QLocalSocket::readyRead, s, [s, onActivate] {
                                 if (s->readAll().startsWith("activate") && onActivate) onActivate();
                                 s->disconnectFromServer();
                             });
                             // Without this, finished sockets would pile up as children of the
                             // server until it is destroyed.
                             QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                         }
                     });
    return true;
}

bool CSingleInstance::AskFirstToActivate() {
    // The first instance may still be starting: give it a few chances.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt gets a fresh socket and waits at most 250 ms, so all twenty take at most 5
        // s.
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(server_));
        if (socket.waitForConnected(250)) {
            socket.write(kActivate);
            // The results of both waits are ignored: true means the first instance accepted the
            // connection, not that it has come to the front.
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return true;
        }
    }
    return false;
}
