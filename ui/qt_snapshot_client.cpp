#include "ui/qt_snapshot_client.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace kelvo::ui {

struct QtSnapshotClient::Impl {
  // A command-line tool has no application object of its own; Qt Network needs one.
  std::unique_ptr<QCoreApplication> app = QCoreApplication::instance() ? nullptr : makeApplication();

  static std::unique_ptr<QCoreApplication> makeApplication() {
    static int argc = 1;
    static char name[] = "kelvo";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
  }
};

namespace {

// One camera's request, with a network manager of its own: a manager keeps the log-ins it
// was given and offers them to any server of the same host, so a shared one would hand one
// camera's password to another camera (or a recorder's other channel).
struct Ask {
  camera::SnapshotRequest request;
  std::unique_ptr<QNetworkAccessManager> manager;
  QPointer<QNetworkReply> reply;
  bool triedLogIn = false;
};

class QtBatch final : public camera::SnapshotBatch {
 public:
  QtBatch(std::vector<camera::SnapshotRequest> cameras, std::chrono::milliseconds timeout) : timeout_(timeout) {
    clock_.start();
    asks_.resize(cameras.size());
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      Ask& a = asks_[i];
      a.request = std::move(cameras[i]);
      a.manager = std::make_unique<QNetworkAccessManager>();
      // The log-in is answered from this camera's settings, once: asked again, the camera
      // refused it, and leaving the authenticator empty ends the reply.
      QObject::connect(a.manager.get(), &QNetworkAccessManager::authenticationRequired,
                       [&a](QNetworkReply*, QAuthenticator* auth) {
                         if (a.triedLogIn || a.request.user.empty()) return;
                         a.triedLogIn = true;
                         auth->setUser(QString::fromStdString(a.request.user));
                         auth->setPassword(QString::fromStdString(a.request.password));
                       });
      QNetworkRequest r(QUrl(QString::fromStdString(a.request.url)));
      // A camera that redirects to its own log-in page must not be followed elsewhere.
      r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
      r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
      a.reply = a.manager->get(r);
    }
  }
  ~QtBatch() override {
    for (Ask& a : asks_) {
      if (!a.reply) continue;
      QObject::disconnect(a.manager.get(), nullptr, nullptr, nullptr);
      a.reply->abort();
      delete a.reply.data();
    }
  }

  std::vector<camera::Snapshot> collect() override {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto allFinished = [this] {
      for (const Ask& a : asks_)
        if (a.reply && !a.reply->isFinished()) return false;
      return true;
    };
    std::vector<QMetaObject::Connection> finished;
    for (Ask& a : asks_) {
      if (a.reply)
        finished.push_back(QObject::connect(a.reply, &QNetworkReply::finished, &loop, [&] {
          if (allFinished()) loop.quit();
        }));
    }
    qint64 left = timeout_.count() - clock_.elapsed();
    if (!allFinished() && left > 0) {
      deadline.start(static_cast<int>(left));
      // No user input meanwhile: the window is between a committed save and its display.
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    for (auto& c : finished) QObject::disconnect(c);

    std::vector<camera::Snapshot> shots;
    for (Ask& a : asks_) {
      camera::Snapshot s;
      s.camera = a.request.camera;
      if (!a.reply) {
        s.failure = "no reply";
      } else if (!a.reply->isFinished()) {
        s.failure = "no answer within " + QString::number(timeout_.count() / 1000.0).toStdString() + " s";
      } else {
        int status = a.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (a.reply->error() == QNetworkReply::AuthenticationRequiredError || status == 401)
          s.failure = a.request.user.empty() ? "the camera asks for a log-in and none is set"
                                             : "log-in refused (HTTP 401)";
        else if (a.reply->error() != QNetworkReply::NoError)
          s.failure = (status ? "HTTP " + std::to_string(status) + ": " : std::string()) +
                      a.reply->errorString().toStdString();
        else if (status != 200)
          s.failure = "HTTP " + std::to_string(status);
        else
          s.jpeg = a.reply->readAll().toStdString();
        if (s.failure.empty() && s.jpeg.empty()) s.failure = "an empty answer";
      }
      shots.push_back(std::move(s));
    }
    return shots;
  }

 private:
  std::chrono::milliseconds timeout_;
  QElapsedTimer clock_;
  std::vector<Ask> asks_;
};

}  // namespace

QtSnapshotClient::QtSnapshotClient() : impl_(std::make_unique<Impl>()) {}
QtSnapshotClient::~QtSnapshotClient() = default;

std::unique_ptr<camera::SnapshotBatch> QtSnapshotClient::request(std::vector<camera::SnapshotRequest> cameras,
                                                                 std::chrono::milliseconds timeout) {
  return std::make_unique<QtBatch>(std::move(cameras), timeout);
}

}  // namespace kelvo::ui
