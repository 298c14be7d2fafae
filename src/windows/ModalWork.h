// File-system work of a window (intake, reload, a rename run, undo) on one
// worker thread, while the program stays modal: no input reaches any window,
// but the windows repaint, and a share that stops answering freezes nothing.
// A busy cursor shows at once; after kProgressDelayMs a modal progress with
// Cancel. Cancel asks the work to stop after the item in flight.
//
// The work gets only what it owns (copies); the caller applies its results
// to the models on the UI thread once Run returns.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class ModalWork : public QObject {
  Q_OBJECT
 public:
  static constexpr int kProgressDelayMs = 500;

  // What the work and the window share while it runs.
  class Control {
   public:
    bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void Cancel() { cancelled_.store(true, std::memory_order_release); }
    // The progress shown: items done of `total` (0: not known).
    void SetTotal(std::size_t total) { total_.store(total, std::memory_order_relaxed); }
    void SetDone(std::size_t done) { done_.store(done, std::memory_order_relaxed); }
    std::size_t Total() const { return total_.load(std::memory_order_relaxed); }
    std::size_t Done() const { return done_.load(std::memory_order_relaxed); }

   private:
    std::atomic<bool> cancelled_{false};
    std::atomic<std::size_t> total_{0}, done_{0};
  };

  enum class Result {
    Finished,   // the work ran to its end
    Cancelled,  // it ended early because Cancel was pressed
    Abandoned,  // the application is quitting; the work may still be running
  };

  explicit ModalWork(QWidget* window);
  ~ModalWork() override;

  // Runs `work` on the worker thread and returns when it has ended, handling
  // events meanwhile. `label` is what the progress says; without
  // `cancellable` it has no Cancel. Must not be called while another work
  // runs. `work` must own everything it touches: after Abandoned it may
  // still run while the caller's frame is gone.
  Result Run(const QString& label, std::function<void(Control&)> work, bool cancellable = true);

  bool Busy() const { return busy_; }
  // The progress while it is shown, else null.
  QDialog* Progress() const;
  QPushButton* CancelButton() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Shared;
  void ShowProgress(const QString& label, bool cancellable);
  void UpdateProgress();
  void OnCancel();
  bool InProgress(QObject* object) const;

  QWidget* window_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Control> control_;
  QPointer<QDialog> progress_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool busy_ = false;
  bool cancellable_ = true;
};
