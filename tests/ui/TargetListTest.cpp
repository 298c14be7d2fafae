// Finder order, the target list model's sorting and moving, and the icons.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "UiTestSupport.h"
#include "targets/FileManagerOrder.h"
#include "targets/Icon.h"
#include "targets/TargetListModel.h"
#include "targets/TargetListView.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return FileManagerOrder::Compare(a, b) < 0;
  });
  return names;
}

TEST(FileManagerCompare, OrdersLikeTheFinder) {
  struct Case {
    std::vector<std::string> input, expected;
  };
  const Case cases[] = {
      {{"file10.txt", "File2.txt", "file1.txt"}, {"file1.txt", "File2.txt", "file10.txt"}},
      // Width is ignored: full-width digits and letters sort with their ASCII forms.
      {{"ｆｉｌｅ10", "file9", "file1"}, {"file1", "file9", "ｆｉｌｅ10"}},
      // Case is ignored; only a tie between two spellings falls back to code points.
      {{"b", "a", "B", "A"}, {"A", "a", "B", "b"}},
      {{"x 2", "x 10", "x 1"}, {"x 1", "x 2", "x 10"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sorted(c.input), c.expected);
}

TEST(FileManagerCompare, DifferentTextsNeverCompareEqual) {
  const std::pair<std::string, std::string> pairs[] = {
      {"a", "A"}, {"file", "ｆｉｌｅ"}, {"01", "1"}, {"e\xCC\x81", "\xC3\xA9"}, {"\xFF", "\xFE"}};
  for (const auto& [a, b] : pairs) {
    const int ab = FileManagerOrder::Compare(a, b), ba = FileManagerOrder::Compare(b, a);
    EXPECT_NE(ab, 0) << a << " / " << b;
    EXPECT_EQ(ab, -ba) << a << " / " << b;
  }
  EXPECT_EQ(FileManagerOrder::Compare("same", "same"), 0);
  EXPECT_EQ(TargetListView::FileManagerCompare(QStringLiteral("file2"), QStringLiteral("file10")),
            -1);
  EXPECT_EQ(TargetListView::FileManagerCompare(QStringLiteral("file10"), QStringLiteral("file2")),
            1);
}

std::vector<TargetEntry> Entries(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<TargetEntry> out;
  for (const auto& [name, proposal] : rows) {
    out.push_back(TargetEntry{std::string("/nowhere/") + name, name, proposal, true});
  }
  return out;
}

std::vector<std::string> Names(const TargetListModel& model) {
  std::vector<std::string> names;
  for (const TargetEntry& e : model.Entries()) names.push_back(e.currentName);
  return names;
}

TEST(TargetListModel, SortsEitherColumnBothWaysKeepingEntriesWhole) {
  TargetListModel model;
  model.Replace(Entries({{"b10", "z"}, {"B2", "y10"}, {"a", "y9"}}));
  model.sort(0, Qt::AscendingOrder);
  EXPECT_EQ(Names(model), (std::vector<std::string>{"a", "B2", "b10"}));
  model.sort(0, Qt::DescendingOrder);
  EXPECT_EQ(Names(model), (std::vector<std::string>{"b10", "B2", "a"}));
  model.sort(1, Qt::AscendingOrder);
  EXPECT_EQ(Names(model), (std::vector<std::string>{"a", "B2", "b10"}));
  EXPECT_EQ(model.Entry(1).proposedName, "y10");
  EXPECT_EQ(model.Entry(1).path, "/nowhere/B2");
}

TEST(TargetListModel, SortKeepsTheSelectionOnItsEntry) {
  TargetListModel model;
  model.Replace(Entries({{"c", ""}, {"a", ""}, {"b", ""}}));
  QPersistentModelIndex selected = model.index(0, 0);  // "c"
  model.sort(0);
  EXPECT_EQ(selected.row(), 2);
}

TEST(TargetListModel, MovesRowsByDragging) {
  struct Case {
    int from, to;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, 3, {"b", "c", "a"}},
      {2, 0, {"c", "a", "b"}},
      {1, 3, {"a", "c", "b"}},
      {1, 1, {"a", "b", "c"}},  // onto itself: nothing moves
  };
  for (const Case& c : cases) {
    TargetListModel model;
    model.Replace(Entries({{"a", ""}, {"b", ""}, {"c", ""}}));
    model.moveRow(QModelIndex(), c.from, QModelIndex(), c.to);
    EXPECT_EQ(Names(model), c.expected) << c.from << " -> " << c.to;
  }
}

// Icons go by the kind the last read found and by the name's extension; the
// paths here lead nowhere, so any look at the disk would find nothing.
TEST(Icon, ComeFromTheRecordedKindAndTheExtensionAlone) {
  using Kind = FileSys::ItemKind;
  struct Case {
    const char* path;
    Kind kind;
    bool shown;
  };
  const Case cases[] = {
      {"", Kind::File, false},
      {"/no/such/folder/gone.txt", Kind::Gone, false},
      {"/no/such/folder/unread.txt", Kind::Unknown, false},
      {"/no/such/folder/report.odt", Kind::File, true},
      {"/no/such/folder/Photos.odt", Kind::Folder, true},
      {"/no/such/folder/Photos", Kind::Folder, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Icon::Get(c.path, c.kind, 16).isNull(), !c.shown) << c.path;
  }

  const auto image = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
  const QIcon file = Icon::Get("/no/such/folder/report.odt", Kind::File, 16);
  const QIcon folder = Icon::Get("/no/such/folder/Photos", Kind::Folder, 16);
  // A folder is a folder whatever its name says, and not a file.
  EXPECT_EQ(Icon::Get("/no/such/folder/Photos.odt", Kind::Folder, 16).cacheKey(),
            folder.cacheKey());
  EXPECT_NE(image(file), image(folder));
  EXPECT_FALSE(file.pixmap(QSize(16, 16), 2.0).isNull());

  // One icon per type, shared by every item of it.
  const int before = Icon::CachedTypeCount();
  for (int i = 0; i < 30; ++i) {
    const std::string path = "/no/such/folder/n" + std::to_string(i) + ".ods";
    EXPECT_EQ(Icon::Get(path, Kind::File, 16).cacheKey(),
              Icon::Get("/elsewhere/x.ods", Kind::File, 16).cacheKey());
  }
  EXPECT_EQ(Icon::CachedTypeCount(), before + 1);
}

TEST(TargetListModel, IconsAreMadeOnlyForRowsThatAreShown) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::vector<TargetEntry> entries;
  for (int i = 0; i < 200; ++i) {
    const QString path = uitest::MakeFile(dir, QStringLiteral("f%1.type%2").arg(i).arg(i));
    entries.push_back(TargetEntry{path.toStdString(), "f", "", true});
    entries.back().kind = FileSys::ItemKind::File;
  }
  TargetListModel model;
  model.Replace(std::move(entries));
  const int before = Icon::CachedTypeCount();
  model.data(model.index(0, 0), Qt::DecorationRole);
  model.data(model.index(1, 0), Qt::DecorationRole);
  // Every file has its own (unknown) type here, so two rows shown make at most two icons.
  EXPECT_LE(Icon::CachedTypeCount() - before, 2);
}

}  // namespace
