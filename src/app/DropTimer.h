// The one-shot timer that takes the queued open-documents items in, 100 ms
// after the last item of a request arrived.
#pragma once

#include <QTimer>

class DropTimer : public QTimer {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 100;

  explicit DropTimer(QObject* parent = nullptr);

  // Replaces the target list with the application's queued items that exist
  // and empties the queue; waits another period while the application holds
  // its intake (App::IntakeHeld). When none of the items exists, the list
  // stays as it is.
  void Action();
};
