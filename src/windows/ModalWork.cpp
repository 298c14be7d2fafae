#include "windows/ModalWork.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "l10n/Localized.h"

// The worker's state. The worker holds it too, so that a worker still inside
// a call that never returns (a share that stopped answering while the
// application quits) outlives the window without touching freed memory.
struct ModalWork::Shared {
  std::mutex mutex;
  std::condition_variable wake, ended;
  std::function<void()> job;
  bool running = false;  // a job has been taken and has not ended
  bool stop = false;
  std::thread thread;

  bool Ended() {
    std::lock_guard lock(mutex);
    return !job && !running;
  }

  static void Loop(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->wake.wait(lock, [&] { return self->stop || self->job; });
      if (!self->job) return;
      std::function<void()> job = std::move(self->job);
      self->job = nullptr;
      self->running = true;
      lock.unlock();
      job();
      job = nullptr;  // what it owns goes now, not with the next job
      lock.lock();
      self->running = false;
      self->ended.notify_all();
    }
  }
};

namespace {

// The progress: Escape and the window's close button mean Cancel, and the
// dialog stays until the work has stopped.
class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget* parent, std::function<void()> onCancel)
      : QDialog(parent), onCancel_(std::move(onCancel)) {}

  void reject() override { onCancel_(); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    onCancel_();
  }

 private:
  std::function<void()> onCancel_;
};

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

ModalWork::ModalWork(QWidget* window)
    : QObject(window), window_(window), shared_(std::make_shared<Shared>()) {}

ModalWork::~ModalWork() {
  std::unique_lock lock(shared_->mutex);
  shared_->stop = true;
  if (!shared_->thread.joinable()) return;
  if (shared_->running || shared_->job) {
    // Stuck in a call on a volume that does not answer: leave it behind
    // (the journal written ahead covers a rename it may still finish).
    shared_->thread.detach();
    return;
  }
  lock.unlock();
  shared_->wake.notify_all();
  shared_->thread.join();
}

ModalWork::Result ModalWork::Run(const QString& label, std::function<void(Control&)> work,
                                 bool cancellable) {
  cancellable_ = cancellable;
  busy_ = true;
  control_ = std::make_shared<Control>();
  std::shared_ptr<Control> control = control_;
  std::shared_ptr<Shared> shared = shared_;
  bool threaded = true;
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->thread.joinable()) {
      try {
        shared->thread = std::thread(&Shared::Loop, shared);
      } catch (const std::system_error&) {
        threaded = false;
      }
    }
    if (threaded) {
      shared->job = [work = std::move(work), control] { work(*control); };
    } else {
      // No thread to be had: the work runs here, as it did before there was
      // a worker.
      work(*control);
    }
  }
  if (!threaded) {
    busy_ = false;
    return Result::Finished;
  }
  shared->wake.notify_one();

  QApplication::setOverrideCursor(Qt::BusyCursor);
  qApp->installEventFilter(this);
  bool ended = false;
  {
    // Most work ends at once: then no event is handled at all.
    std::unique_lock lock(shared->mutex);
    ended = shared->ended.wait_for(lock, std::chrono::milliseconds(20),
                                   [&] { return !shared->job && !shared->running; });
  }
  if (!ended) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(15);
    QElapsedTimer clock;
    clock.start();
    connect(&poll, &QTimer::timeout, &loop, [&] {
      if (shared->Ended()) {
        loop.quit();
        return;
      }
      if (!progress_ && clock.elapsed() >= kProgressDelayMs) ShowProgress(label, cancellable);
      UpdateProgress();
    });
    poll.start();
    loop.exec();  // also ended when the application quits
    ended = shared->Ended();
  }
  qApp->removeEventFilter(this);
  QApplication::restoreOverrideCursor();
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  busy_ = false;
  if (!ended) return Result::Abandoned;
  return control->Cancelled() ? Result::Cancelled : Result::Finished;
}

QDialog* ModalWork::Progress() const {
  return progress_ && progress_->isVisible() ? progress_.data() : nullptr;
}

QPushButton* ModalWork::CancelButton() const {
  return Progress() ? cancel_ : nullptr;
}

void ModalWork::ShowProgress(const QString& label, bool cancellable) {
  auto* dialog = new ProgressDialog(window_, [this] { OnCancel(); });
  dialog->setObjectName(QStringLiteral("WorkProgress"));
  dialog->setWindowTitle(QStringLiteral("Quillane"));
  dialog->setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(dialog);
  label_ = new QLabel(label, dialog);
  bar_ = new QProgressBar(dialog);
  bar_->setTextVisible(false);
  bar_->setMinimumWidth(280);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  cancel_ = nullptr;
  if (cancellable) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    connect(cancel_, &QPushButton::clicked, this, &ModalWork::OnCancel);
    layout->addWidget(buttons);
  }
  progress_ = dialog;
  UpdateProgress();
  if (control_->Cancelled()) OnCancel();
  dialog->show();
}

void ModalWork::UpdateProgress() {
  if (!progress_) return;
  const std::size_t total = control_->Total();
  if (total == 0) {
    bar_->setRange(0, 0);  // busy: how much is left is not known
    return;
  }
  // Scaled so that a long list fits the bar's int range.
  const std::size_t scale = total / static_cast<std::size_t>(std::numeric_limits<int>::max()) + 1;
  bar_->setRange(0, static_cast<int>(total / scale));
  bar_->setValue(static_cast<int>(std::min(control_->Done(), total) / scale));
}

void ModalWork::OnCancel() {
  if (!control_ || !cancellable_) return;
  control_->Cancel();
  if (progress_) {
    label_->setText(QString::fromStdString(Localized::Work_Stopping()));
    if (cancel_ != nullptr) cancel_->setEnabled(false);
  }
}

bool ModalWork::InProgress(QObject* object) const {
  if (!progress_) return false;
  if (auto* window = qobject_cast<QWindow*>(object)) return window == progress_->windowHandle();
  if (auto* widget = qobject_cast<QWidget*>(object)) {
    return widget == progress_ || progress_->isAncestorOf(widget);
  }
  return false;
}

bool ModalWork::eventFilter(QObject* watched, QEvent* event) {
  // Nothing else runs meanwhile: input goes only to the progress.
  if (busy_ && IsInput(event->type()) && !InProgress(watched)) {
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}
