#include "window/live_mirror.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "cli/command_line.h"
#include "window/language.h"

namespace runline {

namespace {

int stopSignalFd = -1;

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(stopSignalFd, &byte, 1);
}

}  // namespace

LiveMirror::LiveMirror(TForm1& form, std::unique_ptr<live::LiveSender> sender)
    : form_(form), sender_(std::move(sender)) {
  TForm1* target = &form;
  sender_->onFirstFailure = [target](const std::string& line) {
    std::fprintf(stderr, "runline: %s\n", Spoken(line).c_str());
    // From the sender's thread to the window's.
    QMetaObject::invokeMethod(
        target,
        [target, line] {
          target->SetTitleNote(QCoreApplication::translate("LiveMirror", " — not sent: ") + Said(line));
        },
        Qt::QueuedConnection);
  };
  // The sign as it stands now (dark until "Пуск"), then every picture drawn.
  sentPicture_ = form.player().PictureCount();
  sender_->Show(form.player().Picture());
  form.afterRefresh = [this] {
    const Player& player = form_.player();
    if (player.PictureCount() == sentPicture_) return;
    sentPicture_ = player.PictureCount();
    sender_->Show(player.Picture());
  };
}

LiveMirror::~LiveMirror() {
  form_.afterRefresh = nullptr;
  sender_->Stop();
  for (const std::string& line : sender_->output().FailureReport()) {
    std::fprintf(stderr, "runline: %s\n", Spoken(line).c_str());
  }
}

void QuitOnStopSignals(QObject* parent) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  stopSignalFd = fds[0];
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace runline
