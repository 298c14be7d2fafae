// The real main window, offscreen, with 100,000 dropped files: the intake
// until the list is sorted and simulated, one rule toggled until the
// proposals are updated, and the memory of the running app.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <memory>

#include "Corpus.h"
#include "app/App.h"
#include "prefs/Preferences.h"
#include "sidebar/RuleSidebar.h"
#include "targets/Icon.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"
#include "windows/MainWindow.h"

namespace {

constexpr int kFiles = 100000;

// 100,000 empty files named from the corpus, in one folder.
const QList<QUrl>& DroppedUrls() {
  static const QList<QUrl> urls = [] {
    const std::string dir = Corpus::Root().path() + "/drop100k";
    std::filesystem::create_directories(dir);
    QList<QUrl> out;
    out.reserve(kFiles);
    const auto& names = Corpus::Names();
    for (int i = 0; i < kFiles && i < static_cast<int>(names.size()); ++i) {
      const std::string path = dir + "/" + names[static_cast<size_t>(i)];
      const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) ::close(fd);
      out << QUrl::fromLocalFile(QFile::decodeName(path.c_str()));
    }
    return out;
  }();
  return urls;
}

MainWindow& TheWindow() {
  static std::unique_ptr<MainWindow> window = [] {
    const std::string prefs = Corpus::Root().path() + "/prefs";
    Preferences::SetAppDataFolderProvider([prefs] { return prefs; });
    auto w = std::make_unique<MainWindow>();
    w->show();
    QApplication::processEvents();
    return w;
  }();
  return *window;
}

void Drop(MainWindow& window, const QMimeData& mime) {
  const QPointF at(window.width() / 2.0, window.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

long RssKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// Drop of 100,000 files until the rows are sorted and simulated, then one
// paint of the shown rows (their icons included).
void BM_DropIntake100k(benchmark::State& state) {
  MainWindow& window = TheWindow();
  QMimeData mime;
  mime.setUrls(DroppedUrls());
  for (auto _ : state) {
    Drop(window, mime);
    window.ListBoxName->viewport()->repaint();
  }
  state.counters["rows"] = window.Targets()->rowCount();
  state.counters["icon_types"] = Icon::CachedTypeCount();
  state.counters["rss_MiB"] = RssKiB("VmRSS:") / 1024.0;
  state.counters["peak_rss_MiB"] = RssKiB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_DropIntake100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One click on a rule's check box with 100,000 rows: the simulation reruns
// and the shown proposals are repainted.
void BM_ToggleOneRule100k(benchmark::State& state) {
  MainWindow& window = TheWindow();
  if (window.Targets()->rowCount() != kFiles) {
    QMimeData mime;
    mime.setUrls(DroppedUrls());
    Drop(window, mime);
  }
  RuleSidebarModel* rules = window.ListBox1->Rules();
  const QModelIndex spaces = rules->index(14, 1);
  for (auto _ : state) {
    const bool on = rules->Checked(14);
    rules->setData(spaces, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    window.ListBoxName->viewport()->repaint();
  }
  state.counters["rows"] = window.Targets()->rowCount();
  state.counters["rss_MiB"] = RssKiB("VmRSS:") / 1024.0;
  state.counters["peak_rss_MiB"] = RssKiB("VmHWM:") / 1024.0;
}
BENCHMARK(BM_ToggleOneRule100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Sorting 100,000 rows by a header click (the Finder-order keys are made per sort).
void BM_HeaderSort100k(benchmark::State& state) {
  MainWindow& window = TheWindow();
  if (window.Targets()->rowCount() != kFiles) {
    QMimeData mime;
    mime.setUrls(DroppedUrls());
    Drop(window, mime);
  }
  Qt::SortOrder order = Qt::DescendingOrder;
  for (auto _ : state) {
    window.ListBoxName->sortByColumn(0, order);
    order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  }
}
BENCHMARK(BM_HeaderSort100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
