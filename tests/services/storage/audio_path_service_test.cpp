// Stored audio paths: relative to the data root below "recordings" and "uploads", absolute elsewhere;
// paths stored on Windows still resolve under the current root.

#include "services/storage/audio_path_service.h"

#include "services/storage/app_data_dir.h"
#include "support/await.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

using test_support::awaitTask;

namespace {

// Runs tables of paths through AudioPathService in both directions. storedPathUnder is handed the
// data root as an argument, so its table needs no fixture; resolvePath, migrateLegacyAbsolutePath
// and toStoredPath take just a path and rely on the root that AppDataDir supplies. That root is
// shared by the whole process, so the fixture plants its own folder lookup before a test and
// clears it afterwards. The label in a row is printed when its expectation fails.
struct PathCase {
  const char* name;
  QString input;
  QString expected;
};

}  // namespace

TEST(StoredAudioPath, FromAnAbsolutePath) {
  const QString root = "/home/ann/.local/share/Tallowin";
  // A data root whose own path holds a folder named "recordings".
  const QString recordingsRoot = "/home/ann/recordings/Tallowin";
  // The optional is the data root, with nullopt for one not known yet. A known root is matched
  // before any folder name: for recordingsRoot + "/uploads/upload_1.m4a", cutting at the first
  // "recordings" would give "recordings/Tallowin/uploads/upload_1.m4a" instead of
  // "uploads/upload_1.m4a".
  const std::vector<std::tuple<const char*, QString, std::optional<QString>, QString>> cases = {
      {"recording under the root", root + "/recordings/rec_1.wav", root, "recordings/rec_1.wav"},
      {"upload under the root", root + "/uploads/upload_2.m4a", root, "uploads/upload_2.m4a"},
      {"normalised first", root + "/./recordings//x/../rec_1.wav", root, "recordings/rec_1.wav"},
      {"file on another disk", "/media/usb/talk.wav", root, "/media/usb/talk.wav"},
      {"another disk, normalised", "/media//usb/./a/../talk.wav", root, "/media/usb/talk.wav"},
      {"uploads then a later recordings", "/srv/uploads/x/recordings/rec_3.wav", root, "recordings/rec_3.wav"},
      {"root holding a recordings folder", recordingsRoot + "/uploads/upload_1.m4a", recordingsRoot, "uploads/upload_1.m4a"},
      {"root holding a recordings folder, recording",
       recordingsRoot + "/recordings/rec_1.wav", recordingsRoot, "recordings/rec_1.wav"},
      {"another folder of the root", recordingsRoot + "/exports/recording_1.txt", recordingsRoot,
       recordingsRoot + "/exports/recording_1.txt"},
      {"root not resolved yet", "/old/Documents/recordings/rec_1.wav", std::nullopt, "recordings/rec_1.wav"},
      {"Windows path", "C:\\Users\\Ann\\Documents\\recordings\\rec_1.wav", root, "recordings/rec_1.wav"},
  };
  for (const auto& [name, input, dataRoot, expected] : cases) {
    EXPECT_EQ(AudioPathService::storedPathUnder(input, dataRoot), expected) << name;
  }
}

class ResolveAudioPathTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The root's own path holds a "recordings" folder; no database in Documents, so it is the support folder.
    root_ = tempPath("recordings/Tallowin");
    AppDataDir::resetForTesting();
    // The lookup captures this and reads root_ when called, so it must not stay installed once the
    // fixture is gone; TearDown replaces it with an empty one.
    AppDataDir::setFolderLookupForTesting([this] { return PlatformFolders{tempPath("Documents"), root_}; });
  }
  void TearDown() override {
    AppDataDir::resetForTesting();
    AppDataDir::setFolderLookupForTesting({});
  }
  QString root_;
};

TEST_F(ResolveAudioPathTest, StoredAndLegacyPathsResolveUnderTheDataRoot) {
  // Foreign absolute paths keep the part from "recordings" or "uploads" on and get the current
  // root in front. A path already under the root is left whole: root_ +
  // "/exports/recordings/x.wav" must not shrink to root_ + "/recordings/x.wav".
  const std::vector<PathCase> cases = {
      {"empty", "", ""},
      {"stored recording", "recordings/rec_1.wav", root_ + "/recordings/rec_1.wav"},
      {"stored on Windows", "recordings\\rec_1.wav", root_ + "/recordings/rec_1.wav"},
      {"stored upload", "uploads/upload_2.m4a", root_ + "/uploads/upload_2.m4a"},
      {"legacy Windows absolute", "C:\\Users\\Ann\\Documents\\recordings\\rec_1.wav", root_ + "/recordings/rec_1.wav"},
      {"legacy network path", "\\\\nas\\share\\uploads\\upload_2.m4a", root_ + "/uploads/upload_2.m4a"},
      {"legacy drive root", "\\recordings\\rec_4.wav", root_ + "/recordings/rec_4.wav"},
      {"legacy Linux absolute", "/old/place/recordings/rec_3.wav", root_ + "/recordings/rec_3.wav"},
      {"other absolute file", "/media/usb/talk.wav", "/media/usb/talk.wav"},
      {"under the root already", root_ + "/uploads/upload_1.m4a", root_ + "/uploads/upload_1.m4a"},
      {"other folder of the root", root_ + "/exports/recordings/x.wav", root_ + "/exports/recordings/x.wav"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(awaitTask(AudioPathService::resolvePath(c.input)), c.expected) << c.name;
  }
}

TEST_F(ResolveAudioPathTest, LegacyRebasingLeavesRelativePathsAlone) {
  EXPECT_EQ(awaitTask(AudioPathService::migrateLegacyAbsolutePath("")), "");
  EXPECT_EQ(awaitTask(AudioPathService::migrateLegacyAbsolutePath("recordings/rec_1.wav")), "recordings/rec_1.wav");
  // The drive and "old" are dropped and the rest is joined to root_, while the empty and relative
  // inputs above come back unchanged.
  EXPECT_EQ(awaitTask(AudioPathService::migrateLegacyAbsolutePath("D:/old/recordings/rec_1.wav")), root_ + "/recordings/rec_1.wav");
}

TEST_F(ResolveAudioPathTest, StoringAndResolvingRoundTrip) {
  const QString file = root_ + "/uploads/upload_7.m4a";
  // toStoredPath returns a plain string, not a task, so it cannot wait for the root to be looked
  // up. Awaiting path() first makes the root known.
  awaitTask(AppDataDir::path());
  const QString stored = AudioPathService::toStoredPath(file);
  EXPECT_EQ(stored, "uploads/upload_7.m4a");
  EXPECT_EQ(awaitTask(AudioPathService::resolvePath(stored)), file);
}
