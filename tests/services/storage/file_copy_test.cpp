// Files made under names of their own: the first free name of a stem, callers on many threads at once
// each getting a file of their own, a folder that is not there; and a copy that replaces the file
// holding its name.

#include "services/storage/file_copy.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <vector>

namespace {

class CreateUniqueFileTest : public test_support::TempDirTest {
 protected:
  QString folder() const { return tempPath(QStringLiteral("uploads")); }
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(folder()));
  }
  void place(const QString& name, const QByteArray& bytes = "taken") {
    QFile file(QDir(folder()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(CreateUniqueFileTest, TakesTheFirstFreeNameAndLeavesOtherFilesAlone) {
  struct Case {
    const char* label;
    QStringList present;  // files already in the folder
    QString created;      // the name the create gives
  };
  const QList<Case> cases = {
      {"free", {}, "upload_1700.m4a"},
      {"taken", {"upload_1700.m4a"}, "upload_1700_1.m4a"},
      {"taken twice", {"upload_1700.m4a", "upload_1700_1.m4a"}, "upload_1700_2.m4a"},
      {"a gap in the numbers", {"upload_1700.m4a", "upload_1700_2.m4a"}, "upload_1700_1.m4a"},
      {"another extension", {"upload_1700.mp3"}, "upload_1700.m4a"},
      {"a folder of that name", {}, "upload_1700_1.m4a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder()));
    for (const QString& name : c.present) place(name);
    if (QString::fromLatin1(c.label) == QStringLiteral("a folder of that name")) {
      ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("upload_1700.m4a")));
    }

    const QString path = file_copy::createUniqueFile(folder(), QStringLiteral("upload_1700"), QStringLiteral(".m4a"));

    EXPECT_EQ(path, QDir(folder()).filePath(c.created));
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), 0);
    for (const QString& name : c.present) {
      QFile kept(QDir(folder()).filePath(name));
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), QByteArray("taken")) << name.toStdString();
    }
  }
}

TEST_F(CreateUniqueFileTest, CallersAtTheSameMomentEachGetAFileOfTheirOwn) {
  // Eight threads ask for forty names each from one stem, as imports of one millisecond would.
  constexpr int kThreads = 8;
  constexpr int kEach = 40;
  const QString dir = folder();
  std::vector<QFuture<QStringList>> runs;
  for (int t = 0; t < kThreads; ++t) {
    runs.push_back(QtConcurrent::run([dir] {
      QStringList paths;
      for (int i = 0; i < kEach; ++i) {
        paths << file_copy::createUniqueFile(dir, QStringLiteral("merged_1700"), QStringLiteral(".wav"));
      }
      return paths;
    }));
  }
  QSet<QString> distinct;
  int total = 0;
  for (QFuture<QStringList>& run : runs) {
    for (const QString& path : run.result()) {
      distinct.insert(path);
      ++total;
    }
  }
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_EQ(distinct.size(), kThreads * kEach);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), kThreads * kEach);
  EXPECT_TRUE(distinct.contains(QDir(dir).filePath(QStringLiteral("merged_1700.wav"))));
}

TEST_F(CreateUniqueFileTest, AFolderThatIsNotThereFails) {
  EXPECT_THROW(file_copy::createUniqueFile(tempPath(QStringLiteral("missing")), QStringLiteral("upload_1"),
                                           QStringLiteral(".m4a")),
               FileCopyError);
  EXPECT_FALSE(QFileInfo::exists(tempPath(QStringLiteral("missing"))));
}

TEST_F(CreateUniqueFileTest, ACopyReplacesTheFileThatHoldsItsName) {
  const QString target =
      file_copy::createUniqueFile(folder(), QStringLiteral("upload_1700"), QStringLiteral(".m4a"));
  file_copy::storeCopy(QString(), QByteArray("audio bytes"), target, QStringLiteral("unreadable"),
                       /*replaceTarget=*/true);
  QFile copy(target);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("audio bytes"));
  EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
  // Without replacing, a file at the target stays and the copy fails.
  EXPECT_THROW(file_copy::storeCopy(QString(), QByteArray("other"), target, QStringLiteral("unreadable"),
                                    /*replaceTarget=*/false),
               FileCopyError);
  copy.seek(0);
  EXPECT_EQ(copy.readAll(), QByteArray("audio bytes"));
}

}  // namespace
