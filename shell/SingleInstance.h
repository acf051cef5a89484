#pragma once
// One running instance per user and executable name: a lock file held for the
// life of the process (released by the system even after kill -9) and a local
// server through which a second start asks the first to come to the front.
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class CSingleInstance {
  public:
    // name: the executable's base name; the uid is added.
    explicit CSingleInstance(std::string name);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this process is the first; then Listen() may be called.
    bool Acquire();
    // Serves activation requests; onActivate runs on the UI thread.
    bool Listen(std::function<void()> onActivate);
    // From a second instance: asks the first to activate itself; false when
    // it could not be reached.
    bool AskFirstToActivate();

    const std::string& ServerName() const { return server_; }
    // The name of the activation message: the base name and the uid.
    const std::string& MessageName() const { return server_; }

  private:
    std::string server_;
    std::string lockPath_;
    int lock_ = -1;
    std::unique_ptr<QLocalServer> listener_;
};
