// A model root other accounts of the computer can write (ProgramData): a model file is used only when no
// other ordinary account can change it or any folder that leads to it, and, for this account's own
// download, only after its size and SHA-256 were checked; a set that fails that is neither used nor
// changed, and this account downloads its own into a folder of its own. The recogniser worker checks the
// rule again before each load (its start, a change of language). "Another account" is the user nobody:
// the test runs as root, makes its files nobody's, and starts a download as nobody where that account's
// standing matters (a set root installed).

#include "live_stt/model_file_trust.h"
#include "platform/json_preference_store.h"
#include "platform/preference_keys.h"
#include "services/speech/cloud/silero_vad_meter.h"
#include "services/speech/live/worker_backend_factory.h"
#include "services/speech/models/live_stt_account_folder.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/live_stt_folder_lock.h"
#include "services/speech/models/live_stt_model.h"
#include "services/speech/models/live_stt_model_factory.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "services/speech/models/speaker_model_file.h"
#include "services/speech/workers/live_stt_worker.h"
#include "services/speech/workers/speaker_embedding_worker.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/child_reports.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#if defined(Q_OS_UNIX)
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(Q_OS_UNIX)

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::ScriptedResponse;

namespace {

QByteArray bytesOf(qsizetype size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13 + i / 5);
  return bytes;
}

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

ScriptedResponse wholeFile(const QByteArray& body) {
  ScriptedResponse response = ScriptedResponse::ok(body);
  response.headers.append({QByteArray("ETag"), QByteArray("\"v1\"")});
  return response;
}

// The user "nobody", as whom another account's files are made.
std::optional<std::pair<uid_t, gid_t>> anotherAccount() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == ::getuid()) return std::nullopt;
  return std::pair<uid_t, gid_t>{nobody->pw_uid, nobody->pw_gid};
}

void setMode(const QString& path, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0); }

class SharedModelRootTest : public test_support::TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    other_ = anotherAccount();
    if (!other_) GTEST_SKIP() << "files of another account (nobody) need root to make";
    // Every test chooses this account's own folder afresh, remembered in no store unless it says so.
    live_stt_own_folder::forgetForTesting();
    ASSERT_TRUE(server_.listen());
    serve(served_);
  }

  void TearDown() override {
    live_stt_own_folder::forgetForTesting();
    live_stt_download::setBeforeFolderOpenForTesting({});
  }

  void serve(const QMap<QString, QByteArray>& files) {
    served_ = files;
    server_.setHandler([this](const test_support::RecordedRequest& request) {
      const QString name = QString::fromUtf8(request.target.mid(request.target.lastIndexOf('/') + 1));
      if (respond_) {
        if (std::optional<ScriptedResponse> response = respond_(name)) return *response;
      }
      return wholeFile(served_.value(name));
    });
  }

  std::optional<LiveSttPublishedFile> publishedOf(const QString& name) const {
    if (!served_.contains(name)) return std::nullopt;
    return LiveSttPublishedFile{served_.value(name).size(), sha256(served_.value(name))};
  }

  LiveSttModelOptions options() {
    LiveSttModelOptions options;
    options.sharedRoot = true;
    options.sources.senseVoice = server_.url(QStringLiteral("/sense/"));
    options.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    options.sources.senseVoiceKind = LiveSttSourceKind::fixedRevision;
    options.sources.vadKind = LiveSttSourceKind::fixedRevision;
    options.sleeper = std::make_shared<test_support::RecordingSleeper>();
    options.published = [this](LiveSttEngine, const QString& name) { return publishedOf(name); };
    return options;
  }

  // The folder that holds the maker's folder (ProgramData), and the shared model root in it.
  QString programData() const { return tempPath(QStringLiteral("pd")); }
  QString root() const { return programData() + QStringLiteral("/Tallowin/penwick"); }
  // The set at the root, which only an administrator's (or this account's) may be used.
  QString sharedSet() const { return root() + QStringLiteral("/live_sensevoice"); }
  // The own folder an earlier version made, by a name any account can know.
  QString oldStyleFolder() const { return root() + QStringLiteral("/user-") + QString::number(::geteuid()); }
  // This account's own folder (the one it uses, or would make) and set there.
  QString ownFolder() const { return live_stt_own_folder::locate(root()); }
  QString folder() const { return ownFolder() + QStringLiteral("/live_sensevoice"); }
  QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }

  void chownToOther(const QString& path) const {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), other_->first, other_->second), 0) << path.toStdString();
  }

  // Writes `bytes` to `path` as the other account's file with `mode`.
  void writeAsOther(const QString& path, const QByteArray& bytes, mode_t mode = 0644) const {
    ASSERT_TRUE(test_support::writeBytes(path, bytes)) << path.toStdString();
    chownToOther(path);
    setMode(path, mode);
  }

  // The served set, written into `folder` as the other account's (or root's) files.
  void writeServedSet(const QString& folder, bool asOther) const {
    ASSERT_TRUE(QDir().mkpath(folder));
    for (auto it = served_.begin(); it != served_.end(); ++it) {
      const QString path = folder + QLatin1Char('/') + it.key();
      if (asOther) {
        writeAsOther(path, it.value());
      } else {
        ASSERT_TRUE(test_support::writeBytes(path, it.value()));
        setMode(path, 0644);
      }
    }
  }

  int requestsFor(const QString& name) const {
    int count = 0;
    for (const auto& request : server_.requests()) count += request.target.endsWith("/" + name.toUtf8()) ? 1 : 0;
    return count;
  }

  // Runs the model download child as the other account on the model root `models` in `mode` ("shared",
  // "shared-ensure"), with the served set's names, sizes and digests, until it reports "done" or
  // "failed"; returns its report lines ("key value" each).
  QString downloadAsOther(const QString& models, const QString& mode) const {
    QStringList arguments = {models, server_.url(QStringLiteral("/sense/")).toString(),
                             server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString(), mode};
    for (auto it = served_.begin(); it != served_.end(); ++it) {
      arguments << it.key() << QString::number(it.value().size()) << QString::fromLatin1(sha256(it.value()));
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const auto account = *other_;
    child.setChildProcessModifier([account] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(account.second) != 0 || ::setuid(account.first) != 0) ::_exit(126);
    });
    child.start(QStringLiteral(TALLOWIN_MODEL_DOWNLOAD_CHILD), arguments);
    if (!child.waitForStarted(10000)) {
      ADD_FAILURE() << "the download child did not start";
      return {};
    }
    test_support::ChildReports reports(child);
    EXPECT_TRUE(test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                        std::chrono::seconds(60)))
        << reports.all().toStdString();
    child.waitForFinished(10000);
    return reports.all();
  }

  // The value of the last of `lines` that begins with `key`, as ChildReports::latest reads it.
  static std::optional<QString> reported(const QString& lines, const QString& key) {
    std::optional<QString> found;
    for (const QString& line : lines.split(QLatin1Char('\n'))) {
      if (line == key) found = QString();
      if (line.startsWith(key + QLatin1Char(' '))) found = line.mid(key.size() + 1);
    }
    return found;
  }

  void expectServedSetIn(const QString& folder) const {
    for (auto it = served_.begin(); it != served_.end(); ++it) {
      EXPECT_EQ(test_support::readBytes(folder + QLatin1Char('/') + it.key()), it.value()) << it.key().toStdString();
    }
  }

  FakeHttpServer server_;
  std::optional<std::pair<uid_t, gid_t>> other_;
  QMap<QString, QByteArray> served_ = {{QStringLiteral("model.int8.onnx"), bytesOf(40000, 1)},
                                       {QStringLiteral("tokens.txt"), bytesOf(300, 2)},
                                       {QStringLiteral("silero_vad.onnx"), bytesOf(700, 3)}};
  // Answers a request for a file instead of the served file, when it gives one.
  std::function<std::optional<ScriptedResponse>(const QString& name)> respond_;
};

// Every path under `folder`, hidden ones and links (not followed) included, with its owner and mode.
QStringList treeOf(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    entries << QStringLiteral("%1 %2 %3").arg(path).arg(info.st_uid).arg(info.st_mode, 0, 8);
  }
  entries.sort();
  return entries;
}

// What another account holds in the root: a set it downloaded (whole and correct), or a folder it made
// before this account's first use (the root itself, or the own folder by the name an earlier version
// used, as a folder or as a link). None of it is used or changed, nothing is written below the root, and
// this account downloads its own set into a folder of its own beside the maker's folder; only where
// that account holds the folder all of it lies in (ProgramData) is nothing kept, and the words say so.
TEST_F(SharedModelRootTest, AnotherAccountsSetOrFolderIsNeverUsedNorChanged) {
  const struct {
    const char* name;
    std::function<void(SharedModelRootTest&)> plant;
    bool cannotKeep;  // the folder that holds the maker's folder is that account's: nothing can be kept
  } cases[] = {
      {"another account's complete, correct set in its own folder",
       [](SharedModelRootTest& t) {
         t.writeServedSet(t.sharedSet(), true);
         t.chownToOther(t.sharedSet());
         setMode(t.sharedSet(), 0755);
       },
       false},
      {"another account's complete, correct files in a folder of this account's (sticky)",
       [](SharedModelRootTest& t) {
         t.writeServedSet(t.sharedSet(), true);
         setMode(t.sharedSet(), 01777);
       },
       false},
      {"an empty set folder another account made before the first use",
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.sharedSet()));
         t.chownToOther(t.sharedSet());
         setMode(t.sharedSet(), 01777);
       },
       false},
      {"this account's folder by the earlier name, made by another account before the first use",
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.oldStyleFolder()));
         t.chownToOther(t.oldStyleFolder());
         setMode(t.oldStyleFolder(), 0755);
       },
       false},
      {"this account's folder by the earlier name, another account's link to a folder of its own",
       [](SharedModelRootTest& t) {
         const QString theirs = t.programData() + QStringLiteral("/theirs");
         ASSERT_TRUE(QDir().mkpath(theirs));
         t.chownToOther(theirs);
         setMode(theirs, 0700);
         ASSERT_TRUE(QFile::link(theirs, t.oldStyleFolder()));
         t.chownToOther(t.oldStyleFolder());
       },
       false},
      {"the root itself, made by another account, with an administrator's set in it",
       [](SharedModelRootTest& t) {
         t.writeServedSet(t.sharedSet(), false);
         t.chownToOther(t.root());
         setMode(t.root(), 01777);
       },
       false},
      {"the maker's folder, made by another account",
       [](SharedModelRootTest& t) {
         t.chownToOther(t.programData() + QStringLiteral("/Tallowin"));
         setMode(t.programData() + QStringLiteral("/Tallowin"), 0755);
       },
       false},
      {"the folder that holds the maker's folder, another account's",
       [](SharedModelRootTest& t) {
         t.chownToOther(t.programData());
         setMode(t.programData(), 01777);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(programData()).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    ASSERT_TRUE(QDir().mkpath(root()));
    setMode(programData(), 01777);
    setMode(root(), 01777);
    c.plant(*this);
    const QStringList before = QDir(sharedSet()).entryList(QDir::Files);
    const QStringList rootBefore = treeOf(root());
    const QStringList elsewhereBefore = treeOf(programData() + QStringLiteral("/theirs"));
    const int requests = server_.requests().size();
    const int modelRequests = requestsFor(QStringLiteral("model.int8.onnx"));
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    EXPECT_FALSE(awaitTask(model.isReady()));
    if (!c.cannotKeep) {
      const LiveSttPaths paths = awaitTask(model.ensure());
      EXPECT_EQ(QFileInfo(paths.tokens).absolutePath(), folder());
      EXPECT_TRUE(paths.onlyTrusted);
      EXPECT_EQ(requestsFor(QStringLiteral("model.int8.onnx")), modelRequests + 1);
      expectServedSetIn(folder());
      // Beside the maker's folder, by a name nobody could know first.
      EXPECT_EQ(QFileInfo(ownFolder()).path(), programData());
      EXPECT_TRUE(QFileInfo(ownFolder()).fileName().startsWith(QLatin1String("Tallowin-"))) << ownFolder().toStdString();
      struct stat own {};
      ASSERT_EQ(::lstat(QFile::encodeName(ownFolder()).constData(), &own), 0);
      EXPECT_TRUE(S_ISDIR(own.st_mode));
      EXPECT_EQ(own.st_mode & 07777, 0700u);
      EXPECT_EQ(own.st_uid, ::geteuid());
      EXPECT_TRUE(awaitTask(model.isReady()));
    } else {
      try {
        awaitTask(model.ensure());
        ADD_FAILURE() << "a download under a folder another account holds";
      } catch (const LiveSttDownloadError& error) {
        EXPECT_EQ(error.cause(), LiveSttDownloadError::Cause::untrustedFolder) << error.what();
        EXPECT_EQ(error.file(), programData()) << error.what();
        // Never told to be removed: it is where every account's folder lies.
        EXPECT_EQ(error.standing(), LiveSttDownloadError::Standing::openToOthers);
      }
      EXPECT_EQ(server_.requests().size(), requests);
    }
    // What the other account keeps stays as it was, and nothing was written below the root.
    EXPECT_EQ(QDir(sharedSet()).entryList(QDir::Files), before);
    EXPECT_EQ(treeOf(root()), rootBefore);
    EXPECT_EQ(treeOf(programData() + QStringLiteral("/theirs")), elsewhereBefore);
  }
}

// The own folder this account remembers in its settings: used again while it is this account's alone
// (no download), and given up for a new one when another account made it first, as a folder or as a
// link; nothing is written in that account's folder, and the new folder is remembered in its place.
TEST_F(SharedModelRootTest, TheRememberedOwnFolderIsUsedOnlyWhileItIsThisAccountsAlone) {
  const QString remembered = programData() + QStringLiteral("/Tallowin-aaaaaaaaaaaaaaaaaaaa");
  const struct {
    const char* name;
    std::function<void(SharedModelRootTest&)> plant;
    bool kept;  // the remembered folder stays this account's folder
  } cases[] = {
      {"this account's own, holding its set",
       [&](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(remembered));
         setMode(remembered, 0700);
         t.writeServedSet(remembered + QStringLiteral("/live_sensevoice"), false);
       },
       true},
      {"made by another account before this account's first use",
       [&](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(remembered));
         t.chownToOther(remembered);
         setMode(remembered, 0777);
       },
       false},
      {"another account's link to a folder of its own",
       [&](SharedModelRootTest& t) {
         const QString theirs = t.programData() + QStringLiteral("/theirs");
         ASSERT_TRUE(QDir().mkpath(theirs));
         t.chownToOther(theirs);
         setMode(theirs, 0777);
         ASSERT_TRUE(QFile::link(theirs, remembered));
         t.chownToOther(remembered);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(programData()).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    ASSERT_TRUE(QDir().mkpath(root()));
    setMode(programData(), 01777);
    const QString settings = tempPath(QStringLiteral("settings/preferences.json"));
    QFile::remove(settings);
    ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("settings"))));
    auto store = std::make_shared<JsonPreferenceStore>(settings);
    store->setString(QString::fromLatin1(preference_keys::kLiveSttOwnModelFolder), remembered);
    live_stt_own_folder::rememberIn(store);
    c.plant(*this);
    const QStringList theirsBefore = treeOf(programData() + QStringLiteral("/theirs"));
    const int requests = server_.requests().size();
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    const LiveSttPaths paths = awaitTask(model.ensure());
    const QString own = QFileInfo(QFileInfo(paths.tokens).absolutePath()).path();
    expectServedSetIn(own + QStringLiteral("/live_sensevoice"));
    EXPECT_EQ(QFileInfo(own).path(), programData());
    EXPECT_EQ(own == remembered, c.kept) << own.toStdString();
    EXPECT_EQ(server_.requests().size(), requests + (c.kept ? 0 : 3));
    // The folder in use is what the settings remember, for the next run.
    EXPECT_TRUE(test_support::waitUntil([&] {
      return JsonPreferenceStore(settings).getString(QString::fromLatin1(preference_keys::kLiveSttOwnModelFolder)) ==
             std::optional<QString>(own);
    }));
    if (!c.kept) {
      EXPECT_TRUE(QDir(remembered).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
      EXPECT_EQ(treeOf(programData() + QStringLiteral("/theirs")), theirsBefore);
    }
  }
}

// A leftover of a cut-off download ("<set>.staging", "<set>.old") that turns into a link to a folder of
// this account's between the settling's look at it and its removal: the link goes, never what it points
// to, in the shared root's own folder and in a user's own model root alike.
TEST_F(SharedModelRootTest, ALeftoverSwappedForALinkDuringItsRemovalDeletesNothingOutside) {
  const QString precious = tempPath(QStringLiteral("precious"));
  const struct {
    const char* name;
    bool shared;
    QString leftover;  // the suffix of the set's folder
  } cases[] = {{"the staging folder in the shared root's own folder", true, QStringLiteral(".staging")},
               {"the set aside in the shared root's own folder", true, QStringLiteral(".old")},
               {"the staging folder in a user's own root", false, QStringLiteral(".staging")},
               {"the set aside in a user's own root", false, QStringLiteral(".old")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(programData()).removeRecursively();
    QDir(tempPath(QStringLiteral("own-root"))).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    QDir(precious).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(precious + QStringLiteral("/inner")));
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("inner/c")}) {
      ASSERT_TRUE(test_support::writeBytes(precious + QLatin1Char('/') + name, "this account's file\n"));
    }
    QString base = tempPath(QStringLiteral("own-root"));
    if (c.shared) {
      ASSERT_TRUE(QDir().mkpath(root()));
      setMode(programData(), 01777);
      ASSERT_FALSE(live_stt_own_folder::prepare(root(), &base).has_value());
    }
    const QString set = base + QStringLiteral("/live_sensevoice");
    const QString leftover = set + c.leftover;
    // The installed set, so that a set aside is removed rather than put back.
    ASSERT_TRUE(QDir().mkpath(set));
    ASSERT_TRUE(QDir().mkpath(leftover + QStringLiteral("/deeper")));
    ASSERT_TRUE(test_support::writeBytes(leftover + QStringLiteral("/model.int8.onnx.part"), "part\n"));
    int swaps = 0;
    live_stt_download::setBeforeFolderOpenForTesting([&](const QString& path) {
      if (QDir::cleanPath(path) != QDir::cleanPath(leftover) || swaps > 0) return;
      ++swaps;
      ASSERT_TRUE(QDir().rename(leftover, leftover + QStringLiteral(".moved")));
      ASSERT_TRUE(QFile::link(precious, leftover));
    });
    awaitTask(LiveSttModel::settleLeftovers(c.shared ? root() : base, c.shared));
    live_stt_download::setBeforeFolderOpenForTesting({});
    EXPECT_EQ(swaps, 1);
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("inner/c")}) {
      EXPECT_EQ(test_support::readBytes(precious + QLatin1Char('/') + name), QByteArray("this account's file\n"))
          << name.toStdString();
    }
    // The link went as itself; the set stays.
    EXPECT_FALSE(QFileInfo(leftover).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo(set).isDir());
  }
}

// A second account of the computer, after a first one made the folders of the root and its own (or
// before): each gets a working set of its own, in a folder of its own, with no administrator. The
// second account is nobody, in a process of its own.
TEST_F(SharedModelRootTest, EveryAccountGetsItsOwnWorkingSetInAnyOrder) {
  for (const bool thisAccountFirst : {true, false}) {
    SCOPED_TRACE(thisAccountFirst ? "this account first" : "the other account first");
    live_stt_own_folder::forgetForTesting();
    QTemporaryDir machine(QStringLiteral("/tmp/tallowin-accounts-XXXXXX"));
    ASSERT_TRUE(machine.isValid());
    setMode(machine.path(), 0755);
    const QString programData = machine.path() + QStringLiteral("/pd");
    const QString models = programData + QStringLiteral("/Tallowin/penwick");
    QString theirs;
    QString mine;
    const auto asOther = [&] {
      const QString reports = downloadAsOther(models, QStringLiteral("shared-ensure"));
      ASSERT_TRUE(reported(reports, QStringLiteral("done"))) << reports.toStdString();
      theirs = QFileInfo(reported(reports, QStringLiteral("folder")).value_or(QString())).path();
    };
    const auto asThis = [&] {
      LiveSttModel model(LiveSttEngine::senseVoice, models, options());
      mine = QFileInfo(QFileInfo(awaitTask(model.ensure()).tokens).absolutePath()).path();
    };
    if (thisAccountFirst) {
      asThis();
      // What the first account made on the way, as it would be made (the root too, by an earlier version).
      ASSERT_TRUE(QDir().mkpath(models));
      asOther();
    } else {
      ASSERT_TRUE(QDir().mkpath(programData));
      setMode(programData, 01777);
      asOther();
      asThis();
    }
    ASSERT_FALSE(theirs.isEmpty());
    ASSERT_FALSE(mine.isEmpty());
    EXPECT_NE(theirs, mine);
    for (const QString& own : {theirs, mine}) {
      EXPECT_EQ(QFileInfo(own).path(), programData);
      expectServedSetIn(own + QStringLiteral("/live_sensevoice"));
    }
    EXPECT_EQ(QFileInfo(theirs).ownerId(), other_->first);
    EXPECT_EQ(QFileInfo(mine).ownerId(), ::geteuid());
  }
}

// The speech model sheet's way with another account's set in the root: it asks where this account's own
// copy is kept (more than once: each look at the sheet), then the student presses Download. Asking makes
// nothing and names no folder before this account's own set is there; the download goes into the folder
// the model names, and then the sheet names it.
TEST_F(SharedModelRootTest, TheSheetNamesTheOwnFolderOnlyOnceItIsThere) {
  ASSERT_TRUE(QDir().mkpath(root()));
  setMode(root(), 01777);
  writeServedSet(sharedSet(), true);
  chownToOther(sharedSet());
  setMode(sharedSet(), 0755);
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  for (int look = 0; look < 2; ++look) {
    SCOPED_TRACE(look);
    const LiveSttOwnCopy copy = awaitTask(model.ownCopy());
    EXPECT_EQ(copy.folder, std::nullopt);
    EXPECT_FALSE(copy.cannotKeep.has_value());
    EXPECT_FALSE(QFileInfo::exists(ownFolder()));
  }
  const LiveSttPaths paths = awaitTask(model.redownload());
  EXPECT_EQ(QFileInfo(paths.tokens).absolutePath(), folder());
  EXPECT_EQ(model.folder(), folder());
  expectServedSetIn(folder());
  EXPECT_EQ(awaitTask(model.ownCopy()).folder, std::optional<QString>(folder()));
}

// A set an administrator installed (root's files in root's folders, writable by nobody else) is used by
// another account with no download, after one check of its digests; one whose file is not the published
// one is not, and that account downloads its own. Run as nobody, with the set root's.
TEST_F(SharedModelRootTest, AnAdministratorsSetIsUsedWithNoDownload) {
  const struct {
    const char* name;
    bool damaged;
  } cases[] = {{"the published set", false}, {"a set whose tokens are not the published ones", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir shared(QStringLiteral("/tmp/tallowin-admin-models-XXXXXX"));
    ASSERT_TRUE(shared.isValid());
    setMode(shared.path(), 01777);
    const QString models = shared.path() + QStringLiteral("/Tallowin/penwick");
    const QString set = models + QStringLiteral("/live_sensevoice");
    writeServedSet(set, false);
    for (const QString& folder : {shared.path() + QStringLiteral("/Tallowin"), models, set}) setMode(folder, 0755);
    if (c.damaged) ASSERT_TRUE(test_support::writeBytes(set + QStringLiteral("/tokens.txt"), bytesOf(300, 9)));
    const int requests = server_.requests().size();
    const QString reports = downloadAsOther(models, QStringLiteral("shared-ensure"));
    ASSERT_TRUE(reported(reports, QStringLiteral("done"))) << reports.toStdString();
    if (c.damaged) {
      // That account's own folder, beside the maker's folder.
      const QString own = QFileInfo(reported(reports, QStringLiteral("folder")).value_or(QString())).path();
      EXPECT_EQ(QFileInfo(own).path(), shared.path());
      EXPECT_TRUE(QFileInfo(own).fileName().startsWith(QLatin1String("Tallowin-"))) << own.toStdString();
      EXPECT_EQ(QFileInfo(own).ownerId(), other_->first);
      EXPECT_EQ(server_.requests().size(), requests + 3);
    } else {
      EXPECT_EQ(reported(reports, QStringLiteral("folder")), set);
      EXPECT_EQ(server_.requests().size(), requests);
    }
  }
}

// A folder on the way to the root that this account cannot look into: who may change what is below it
// cannot be checked, so nothing is loaded or downloaded there, and the failure names the folder (the
// words of `cannotCheck`). Run as the other account, under a folder of root's that only root may search.
TEST_F(SharedModelRootTest, AFolderThatCannotBeCheckedLoadsNothing) {
  QTemporaryDir closed(QStringLiteral("/tmp/tallowin-closed-XXXXXX"));
  ASSERT_TRUE(closed.isValid());
  setMode(closed.path(), 0700);
  const QString programData = closed.path() + QStringLiteral("/pd");
  const QString models = programData + QStringLiteral("/Tallowin/penwick");
  writeServedSet(models + QStringLiteral("/live_sensevoice"), false);
  const QString reports = downloadAsOther(models, QStringLiteral("shared-ensure"));
  EXPECT_TRUE(reported(reports, QStringLiteral("failed"))
                  .value_or(QString())
                  .startsWith(QStringLiteral("who may change ") + programData))
      << reports.toStdString();
  EXPECT_TRUE(server_.requests().isEmpty());
}

// The recogniser worker checks the rule itself before every load: at its start (a folder above the set
// renamed, between the application's check and the worker's load, for one another account holds) and at
// a change of language mid-recording (a file, or the set's folder, another account put in place after
// the start). It then reads none of the other account's bytes: the worker stand-in logs what it reads.
TEST_F(SharedModelRootTest, TheWorkerReadsNoBytesAnotherAccountCouldChange) {
  const QString whisper = ownFolder() + QStringLiteral("/live_whisper_base");
  const QByteArray vad =
      test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(vad.isEmpty());
  const QByteArray planted = "another account's tokens\n";
  const struct {
    const char* name;
    bool atStart;
    std::function<void(SharedModelRootTest&, const QString& set)> act;
  } cases[] = {
      {"the set's folder swapped for another account's before the worker loads", true,
       [&](SharedModelRootTest& t, const QString& set) {
         ASSERT_TRUE(QDir().rename(set, set + QStringLiteral(".checked")));
         ASSERT_TRUE(QDir().mkpath(set));
         for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
           t.writeAsOther(set + QLatin1Char('/') + name,
                          name == QLatin1String("base-tokens.txt")         ? planted
                          : name == QLatin1String("silero_vad.onnx") ? vad
                                                                     : QByteArray("placeholder\n"));
         }
         t.chownToOther(set);
       }},
      {"the tokens rewritten by another account before a change of language", false,
       [&](SharedModelRootTest& t, const QString& set) {
         const QString theirs = set + QStringLiteral("/theirs");
         t.writeAsOther(theirs, planted);
         ASSERT_TRUE(QFile::remove(set + QStringLiteral("/base-tokens.txt")));
         ASSERT_TRUE(QFile::rename(theirs, set + QStringLiteral("/base-tokens.txt")));
       }},
      {"the set's folder swapped for another account's before a change of language", false,
       [&](SharedModelRootTest& t, const QString& set) {
         const QString theirs = set + QStringLiteral(".theirs");
         ASSERT_TRUE(QDir().mkpath(theirs));
         for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
           QFile::copy(set + QLatin1Char('/') + name, theirs + QLatin1Char('/') + name);
           t.chownToOther(theirs + QLatin1Char('/') + name);
         }
         t.writeAsOther(theirs + QStringLiteral("/base-tokens.txt"), planted);
         t.chownToOther(theirs);
         ASSERT_TRUE(QDir().rename(set, set + QStringLiteral(".checked")));
         ASSERT_TRUE(QDir().rename(theirs, set));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(programData()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(whisper));
    setMode(ownFolder(), 0700);
    for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
      ASSERT_TRUE(test_support::writeBytes(whisper + QLatin1Char('/') + name,
                                           name == QLatin1String("silero_vad.onnx") ? vad : QByteArray("fixture\n")));
    }
    LiveSttPaths paths = LiveSttPaths::inFolder(LiveSttEngine::whisperBase, whisper);
    paths.onlyTrusted = true;
    const QString log = tempPath(QStringLiteral("read.log"));
    QFile::remove(log);
    LiveSttWorkerOptions worker;
    worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    worker.killDelay = std::chrono::milliseconds(300);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_READ_LOG"), log);
    worker.environment = environment;
    if (c.atStart) {
      c.act(*this, whisper);
      EXPECT_THROW(awaitTask(LiveSttWorker::spawn(QStringLiteral("en"), paths, worker), std::chrono::seconds(60)),
                   LiveSttWorkerError);
    } else {
      std::unique_ptr<LiveSttWorker> started =
          awaitTask(LiveSttWorker::spawn(QStringLiteral("en"), paths, worker), std::chrono::seconds(60));
      ASSERT_TRUE(started);
      EXPECT_TRUE(test_support::readBytes(log).contains(sha256("fixture\n")));
      std::optional<QString> failed;
      started->onLanguageFailed = [&](const QString& language, const LiveSttWorkerError&) { failed = language; };
      c.act(*this, whisper);
      started->setLanguage(QStringLiteral("de"));
      ASSERT_TRUE(test_support::waitUntil([&] { return failed.has_value(); }, std::chrono::seconds(60)));
      EXPECT_EQ(failed, QStringLiteral("de"));
      started->close();
    }
    EXPECT_FALSE(test_support::readBytes(log).contains(sha256(planted))) << test_support::readBytes(log).toStdString();
  }
}

// A recording starts the recogniser on this account's own set after a look at who may change its files
// (nothing is read: a second start hashes nothing); a file another account put in its place fails the
// start before any worker runs, with the words that name it.
TEST_F(SharedModelRootTest, ARecordingStartsOnlyOnFilesNoOtherAccountCanChange) {
  const QString whisper = ownFolder() + QStringLiteral("/live_whisper_base");
  ASSERT_TRUE(QDir().mkpath(whisper));
  QHash<QString, QByteArray> files;
  for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
    files.insert(name, name == QLatin1String("silero_vad.onnx")
                           ? test_support::readBytes(test_support::buildDir() +
                                                     QStringLiteral("/data/assets/vad/silero_vad.onnx"))
                           : QByteArray("placeholder, not a model\n"));
    ASSERT_TRUE(test_support::writeBytes(whisper + QLatin1Char('/') + name, files.value(name)));
  }
  setMode(ownFolder(), 0700);
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [root = root()]() -> QCoro::Task<QString> { co_return root; };
  backends.model.sharedRoot = true;
  backends.model.published = [files](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
    if (!files.contains(name)) return std::nullopt;
    return LiveSttPublishedFile{files.value(name).size(), sha256(files.value(name))};
  };
  backends.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  backends.worker.killDelay = std::chrono::milliseconds(300);
  WorkerBackendFactory factory(std::move(backends));
  const LiveSttPaths paths = awaitTask(factory.ensureModel(LiveSttEngine::whisperBase, {}));
  EXPECT_EQ(QFileInfo(paths.tokens).absolutePath(), whisper);
  const int hashed = liveSttFilesHashed();
  for (int start = 0; start < 2; ++start) {
    std::shared_ptr<LiveSttBackend> started =
        awaitTask(factory.start(QStringLiteral("en"), paths), std::chrono::seconds(60));
    ASSERT_TRUE(started);
    started->close();
  }
  EXPECT_EQ(liveSttFilesHashed(), hashed);

  // Another account's decoder, of the same bytes, in the place of this account's.
  ASSERT_TRUE(QFile::remove(paths.whisperDecoder));
  writeAsOther(paths.whisperDecoder, files.value(QStringLiteral("base-decoder.int8.onnx")));
  try {
    awaitTask(factory.start(QStringLiteral("en"), paths), std::chrono::seconds(60));
    ADD_FAILURE() << "the recogniser started on a file another account owns";
  } catch (const LiveSttDownloadError& error) {
    EXPECT_EQ(error.cause(), LiveSttDownloadError::Cause::untrustedFolder) << error.what();
    EXPECT_EQ(error.file(), paths.whisperDecoder);
  }
}

// What another account did to this account's own set is not counted, and the next download puts the
// published files in its place (this account's folder lets it remove them).
TEST_F(SharedModelRootTest, AFileAnotherAccountPutInTheOwnSetIsNotCountedAndIsReplaced) {
  const struct {
    const char* name;
    std::function<void(SharedModelRootTest&)> act;
  } cases[] = {
      {"the model truncated to nothing",
       [](SharedModelRootTest& t) { ASSERT_TRUE(QFile::resize(t.file(QStringLiteral("model.int8.onnx")), 0)); }},
      {"the model replaced by another account's file of the published bytes",
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QFile::remove(t.file(QStringLiteral("model.int8.onnx"))));
         t.writeAsOther(t.file(QStringLiteral("model.int8.onnx")), t.served_.value(QStringLiteral("model.int8.onnx")));
       }},
      {"the published bytes, but in a file any account may write",
       [](SharedModelRootTest& t) { setMode(t.file(QStringLiteral("tokens.txt")), 0666); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(programData()).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    awaitTask(model.ensure());
    ASSERT_EQ(awaitTask(model.setState()), LiveSttSetState::ready);
    c.act(*this);
    EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::missing);
    const int requests = server_.requests().size();
    awaitTask(model.ensure());
    EXPECT_EQ(server_.requests().size(), requests + 1);
    expectServedSetIn(folder());
    EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::ready);
    for (auto it = served_.begin(); it != served_.end(); ++it) {
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(file(it.key())).constData(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0644u);
      EXPECT_EQ(info.st_uid, ::geteuid());
    }
  }
}

// Another account swaps the ".part" file the download writes for a file of its own while the body
// arrives. What is placed is the downloaded file, never the swapped one, even from an address whose file
// may change upstream and with a recogniser that would load anything.
TEST_F(SharedModelRootTest, APartFileSwappedDuringTheDownloadIsNeverPlaced) {
  const QByteArray model = served_.value(QStringLiteral("model.int8.onnx"));
  respond_ = [&](const QString& name) -> std::optional<ScriptedResponse> {
    if (name != QLatin1String("model.int8.onnx")) return std::nullopt;
    ScriptedResponse slow;
    slow.headers.append({QByteArray("ETag"), QByteArray("\"v1\"")});
    slow.chunks = {model.left(10000), model.mid(10000, 10000), model.mid(20000)};
    slow.chunkDelayMs = 100;
    return slow;
  };
  LiveSttModelOptions opts = options();
  opts.sources.senseVoiceKind = LiveSttSourceKind::movingRevision;
  QList<LiveSttPaths> loads;
  opts.checkLoad = [&loads](LiveSttPaths paths) -> QCoro::Task<void> {
    loads.append(paths);
    co_return;
  };
  const QByteArray planted = bytesOf(model.size(), 5);
  bool swapped = false;
  auto onProgress = [&](qint64 bytes) {
    if (swapped || bytes <= 0) return;
    const QStringList parts = QDir(folder()).entryList({QStringLiteral("model.int8.onnx*.part")}, QDir::Files);
    if (parts.isEmpty()) return;
    swapped = true;
    const QString theirs = file(QStringLiteral("theirs"));
    writeAsOther(theirs, planted, 0644);
    ASSERT_TRUE(QFile::rename(theirs, file(parts.first())) || (QFile::remove(file(parts.first())) &&
                                                                QFile::rename(theirs, file(parts.first()))));
  };
  LiveSttModel downloading(LiveSttEngine::senseVoice, root(), opts);
  awaitTask(downloading.ensure(onProgress), std::chrono::seconds(30));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(test_support::readBytes(file(QStringLiteral("model.int8.onnx"))), model);
  expectServedSetIn(folder());
}

// During a new download of a complete set ("Download again"), files another account put in the staging
// folder are not taken as downloaded: each file is asked of the server, and the set swapped in is the
// server's.
TEST_F(SharedModelRootTest, FilesAnotherAccountPutInTheStagingFolderAreFetchedAnyway) {
  {
    LiveSttModel first(LiveSttEngine::senseVoice, root(), options());
    awaitTask(first.ensure());
  }
  const int before = server_.requests().size();
  bool planted = false;
  auto onProgress = [&](qint64 bytes) {
    const QString staging = folder() + QStringLiteral(".staging");
    if (planted || bytes <= 0 || !QFileInfo(staging).isDir()) return;
    planted = true;
    writeAsOther(staging + QStringLiteral("/tokens.txt"), bytesOf(300, 21), 0644);
    writeAsOther(staging + QStringLiteral("/silero_vad.onnx"), bytesOf(700, 22), 0644);
  };
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  awaitTask(model.redownload(onProgress));
  ASSERT_TRUE(planted);
  QStringList asked;
  for (const auto& request : server_.requests().mid(before)) asked << QString::fromUtf8(request.target);
  EXPECT_TRUE(asked.contains(QStringLiteral("/sense/tokens.txt"))) << asked.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(asked.contains(QStringLiteral("/vad/silero_vad.onnx"))) << asked.join(QLatin1Char(' ')).toStdString();
  expectServedSetIn(folder());
}

// Another account's mark that the recogniser refused the set counts for nobody else: the set stays
// ready until this account's own recogniser refuses it.
TEST_F(SharedModelRootTest, AnotherAccountsRefusalMarkCountsForNobodyElse) {
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  awaitTask(model.ensure());
  writeAsOther(file(QStringLiteral(".refused")), {}, 0644);
  writeAsOther(file(QStringLiteral(".refused.") + live_stt_download::accountTag()), {}, 0644);
  EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::ready);
  ASSERT_TRUE(QFile::remove(file(QStringLiteral(".refused.") + live_stt_download::accountTag())));
  LiveSttModel::markRefused(folder(), true, true);
  EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::refused);
}

// A file of a third account's in this account's set folder that this account cannot remove (a sticky
// folder an administrator made there): the download ends at once with the file's name, instead of using
// it or retrying. Run as the other account.
TEST_F(SharedModelRootTest, AForeignFileThisAccountCannotRemoveEndsTheDownloadWithItsName) {
  QTemporaryDir shared(QStringLiteral("/tmp/tallowin-shared-models-XXXXXX"));
  ASSERT_TRUE(shared.isValid());
  setMode(shared.path(), 01777);
  // The folder an earlier version made for that account, which it still uses (it meets the rule).
  const QString models = shared.path() + QStringLiteral("/Tallowin/penwick");
  ASSERT_TRUE(QDir().mkpath(models));
  const QString own = models + QStringLiteral("/user-%1").arg(other_->first);
  ASSERT_TRUE(QDir().mkpath(own));
  chownToOther(own);
  setMode(own, 0700);
  const QString set = own + QStringLiteral("/live_sensevoice");
  ASSERT_TRUE(QDir().mkpath(set));
  setMode(set, 01777);
  const QString foreign = set + QStringLiteral("/model.int8.onnx");
  ASSERT_TRUE(test_support::writeBytes(foreign, bytesOf(40000, 9)));
  setMode(foreign, 0644);
  // Neither nobody's nor root's: the account with the uid below nobody's.
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), other_->first - 1, other_->second), 0);
  const QString reports = downloadAsOther(models, QStringLiteral("shared"));
  EXPECT_TRUE(reported(reports, QStringLiteral("failed"))
                  .value_or(QString())
                  .startsWith(QStringLiteral("the shared model folder holds ") + foreign))
      << reports.toStdString();
  EXPECT_EQ(requestsFor(QStringLiteral("model.int8.onnx")), 0);
  EXPECT_EQ(test_support::readBytes(foreign), bytesOf(40000, 9));
}

// A ".part" file (or its validator) with a second name, a hard link to a file of this account's, is
// refused before anything is written: the linked file keeps its bytes.
TEST_F(SharedModelRootTest, APartFileWithASecondLinkIsRefusedBeforeAnyWrite) {
  const struct {
    const char* name;
    QString linked;  // the name beside the set's file that is the hard link
  } cases[] = {{"the .part file", QStringLiteral(".part")}, {"its validator", QStringLiteral(".part.validator")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root()).removeRecursively();
    const QString precious = tempPath(QStringLiteral("precious"));
    QFile::remove(precious);
    ASSERT_TRUE(test_support::writeBytes(precious, "this account's own file\n"));
    LiveSttModelOptions opts = options();
    opts.sharedRoot = false;
    const QString own = root() + QStringLiteral("/live_sensevoice");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::link(QFile::encodeName(precious).constData(),
                     QFile::encodeName(own + QStringLiteral("/model.int8.onnx") + c.linked).constData()),
              0);
    LiveSttModel model(LiveSttEngine::senseVoice, root(), opts);
    EXPECT_THROW(awaitTask(model.ensure()), LiveSttDownloadError);
    EXPECT_EQ(test_support::readBytes(precious), QByteArray("this account's own file\n"));
  }
}

// The level meter's voice detector and the speaker model follow the same rule: another account's copy
// in the root is not loaded (this account downloads its own into its own folder), an administrator's
// is, with no download; the worker refuses another account's file itself.
TEST_F(SharedModelRootTest, TheVoiceDetectorAndTheSpeakerModelFollowTheSameRule) {
  const QByteArray vad =
      test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(vad.isEmpty());
  const QByteArray speaker = bytesOf(5000, 4);
  serve({{QStringLiteral("silero_vad.onnx"), vad}, {QStringLiteral("speaker.onnx"), speaker}});
  // The root is the ProgramData one, so the meter and the speaker model see it as shared.
  const QByteArray programData = qgetenv("ProgramData");
  qputenv("ProgramData", QFile::encodeName(tempPath(QStringLiteral("pd"))));
  const QString shared = tempPath(QStringLiteral("pd/Tallowin/penwick"));
  // This account's own folder, beside the maker's folder in ProgramData.
  const QString own = live_stt_own_folder::locate(shared);
  ASSERT_EQ(QFileInfo(own).path(), tempPath(QStringLiteral("pd")));
  const struct {
    const char* name;
    bool asOther;  // the root's copies are another account's (else the administrator's)
  } cases[] = {{"another account's copies", true}, {"the administrator's copies", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(tempPath(QStringLiteral("pd"))).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/vad_models")));
    ASSERT_TRUE(QDir().mkpath(shared + QStringLiteral("/speaker_models")));
    const QString sharedVad = shared + QStringLiteral("/vad_models/silero_vad.onnx");
    const QString sharedSpeaker = shared + QStringLiteral("/speaker_models/") + QLatin1String(SpeakerModelFile::kFileName);
    if (c.asOther) {
      writeAsOther(sharedVad, vad);
      writeAsOther(sharedSpeaker, speaker);
    } else {
      ASSERT_TRUE(test_support::writeBytes(sharedVad, vad));
      ASSERT_TRUE(test_support::writeBytes(sharedSpeaker, speaker));
    }
    const int requests = server_.requests().size();

    SileroVadMeterOptions meterOptions;
    meterOptions.modelRoot = [shared]() -> QCoro::Task<QString> { co_return shared; };
    meterOptions.source = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    meterOptions.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    meterOptions.worker.killDelay = std::chrono::milliseconds(300);
    meterOptions.published = LiveSttPublishedFile{vad.size(), sha256(vad)};
    SileroVadMeter meter(meterOptions);
    awaitTask(meter.prepare(), std::chrono::seconds(60));
    EXPECT_TRUE(meter.ready());
    EXPECT_EQ(QFileInfo::exists(own + QStringLiteral("/vad_models/silero_vad.onnx")), c.asOther);

    const SpeakerModelFile model(shared, server_.url(QStringLiteral("/speaker/speaker.onnx")),
                                 QString::fromLatin1(sha256(speaker)));
    const std::optional<SpeakerModelFile::Obtained> obtained = awaitTask(model.obtain());
    ASSERT_TRUE(obtained);
    EXPECT_TRUE(obtained->onlyTrusted);
    EXPECT_EQ(obtained->path, c.asOther ? own + QStringLiteral("/speaker_models/") + QLatin1String(SpeakerModelFile::kFileName)
                                        : sharedSpeaker);
    EXPECT_EQ(server_.requests().size(), requests + (c.asOther ? 2 : 0));

    // The worker itself: another account's file is not loaded, whoever asks.
    if (c.asOther) {
      SpeakerEmbeddingWorkerOptions speakerWorker;
      speakerWorker.program = QStringLiteral(TALLOWIN_FAKE_SPEAKER_WORKER);
      speakerWorker.killDelay = std::chrono::milliseconds(300);
      EXPECT_THROW(awaitTask(SpeakerEmbeddingWorker::spawn(sharedSpeaker, speakerWorker, true), std::chrono::seconds(60)),
                   SpeakerEmbeddingWorkerError);
      EXPECT_THROW(awaitTask(LiveSttWorker::spawnDetector(sharedVad, meterOptions.worker, true), std::chrono::seconds(60)),
                   LiveSttWorkerError);
    }
  }
  if (programData.isNull()) {
    qunsetenv("ProgramData");
  } else {
    qputenv("ProgramData", programData);
  }
}


// Sets the process's umask for a scope and restores the one it found.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t previous_;
};

// Under a umask that lets the group write (002, usual where each user has a group of its own), what this
// account downloads into its own folder of a shared root is still its alone: folders 0700 and files
// 0644, so the rule lets the worker load it and the next use takes it with no second download, for the
// speech set, the level meter's voice detector and the speaker model alike; a copy an older version left
// writable by the group is replaced by one that is used.
TEST_F(SharedModelRootTest, UnderAGroupWritableUmaskTheOwnCopyIsUsed) {
  const QByteArray vad =
      test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(vad.isEmpty());
  serve({{QStringLiteral("model.int8.onnx"), bytesOf(40000, 1)},
         {QStringLiteral("tokens.txt"), bytesOf(300, 2)},
         {QStringLiteral("silero_vad.onnx"), vad},
         {QStringLiteral("speaker.onnx"), bytesOf(5000, 4)}});
  // The root is the ProgramData one, so the meter and the speaker model see it as shared.
  const test_support::EnvGuard programData("ProgramData", QFile::encodeName(tempPath(QStringLiteral("pd"))));
  const QString shared = tempPath(QStringLiteral("pd/Tallowin/penwick"));
  LiveSttWorkerOptions worker;
  worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  worker.killDelay = std::chrono::milliseconds(300);
  const struct {
    const char* name;
    QString ownCopy;  // below this account's own folder
    QString served;   // the file the server gives for it
    // Obtains the file as the application does and has its worker load it, checking the rule itself;
    // true when the worker took it.
    std::function<bool()> use;
  } cases[] = {
      {"the speech set", QStringLiteral("live_sensevoice/model.int8.onnx"), QStringLiteral("model.int8.onnx"),
       [&] {
         LiveSttModel model(LiveSttEngine::senseVoice, shared, options());
         const LiveSttPaths paths = awaitTask(model.ensure());
         if (!paths.onlyTrusted) return false;
         std::unique_ptr<LiveSttWorker> started;
         try {
           started = awaitTask(LiveSttWorker::spawn(QStringLiteral("en"), paths, worker), std::chrono::seconds(60));
         } catch (const LiveSttWorkerError&) {
           return false;
         }
         started->close();
         return true;
       }},
      {"the level meter's voice detector", QStringLiteral("vad_models/silero_vad.onnx"), QStringLiteral("silero_vad.onnx"),
       [&] {
         SileroVadMeterOptions meterOptions;
         meterOptions.modelRoot = [shared]() -> QCoro::Task<QString> { co_return shared; };
         meterOptions.source = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
         meterOptions.worker = worker;
         meterOptions.published = LiveSttPublishedFile{vad.size(), sha256(vad)};
         SileroVadMeter meter(meterOptions);
         awaitTask(meter.prepare(), std::chrono::seconds(60));
         return meter.ready();
       }},
      {"the speaker model", QStringLiteral("speaker_models/") + QLatin1String(SpeakerModelFile::kFileName),
       QStringLiteral("speaker.onnx"),
       [&] {
         const SpeakerModelFile model(shared, server_.url(QStringLiteral("/speaker/speaker.onnx")),
                                      QString::fromLatin1(sha256(served_.value(QStringLiteral("speaker.onnx")))));
         const std::optional<SpeakerModelFile::Obtained> obtained = awaitTask(model.obtain());
         if (!obtained || !obtained->onlyTrusted) return false;
         SpeakerEmbeddingWorkerOptions speakerWorker;
         speakerWorker.program = QStringLiteral(TALLOWIN_FAKE_SPEAKER_WORKER);
         speakerWorker.killDelay = std::chrono::milliseconds(300);
         try {
           awaitTask(SpeakerEmbeddingWorker::spawn(obtained->path, speakerWorker, true), std::chrono::seconds(60))->close();
         } catch (const SpeakerEmbeddingWorkerError&) {
           return false;
         }
         return true;
       }},
  };
  const UmaskScope groupWrites(002);
  for (const auto& c : cases) {
    for (const bool leftover : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (leftover ? ", over an own copy an older version left group-writable" : ""));
      QDir(tempPath(QStringLiteral("pd"))).removeRecursively();
      live_stt_own_folder::forgetForTesting();
      if (leftover) {
        // The published file, as an older version wrote it under this umask (folder 0775, file 0664): the
        // rule refuses it, and the download that replaces it must leave a copy that it takes.
        ASSERT_FALSE(liveSttPrepareAccountFolder(shared).has_value());
        const QString old = liveSttAccountFolder(shared) + QLatin1Char('/') + c.ownCopy;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(old).path()));
        ASSERT_TRUE(test_support::writeBytes(old, served_.value(c.served)));
      }
      const int requests = requestsFor(c.served);
      EXPECT_TRUE(c.use()) << "the freshly downloaded own copy";
      EXPECT_EQ(requestsFor(c.served), requests + 1);
      const QString own = liveSttAccountFolder(shared);
      ASSERT_FALSE(own.isEmpty());
      const QString copy = own + QLatin1Char('/') + c.ownCopy;
      struct stat info {};
      ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0) << copy.toStdString();
      EXPECT_EQ(info.st_mode & 07777, 0644u);
      for (QString folder = QFileInfo(copy).path(); folder.startsWith(own); folder = QFileInfo(folder).path()) {
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0) << folder.toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
      }
      EXPECT_TRUE(c.use()) << "the own copy at the next use";
      EXPECT_EQ(requestsFor(c.served), requests + 1);
    }
  }
}

// "Download again" of a complete set has the recogniser load the new set before it replaces the
// installed one. That load, as every load from a shared root, has the worker check the rule itself: a
// file another account put into the staged set after the application's check is never read, and the
// installed set stays; a staged set of this account's alone is loaded and swapped in.
TEST_F(SharedModelRootTest, TheNewSetsLoadHasTheWorkerCheckTheRule) {
  const QByteArray vad =
      test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx"));
  ASSERT_FALSE(vad.isEmpty());
  serve({{QStringLiteral("model.int8.onnx"), bytesOf(40000, 1)},
         {QStringLiteral("tokens.txt"), bytesOf(300, 2)},
         {QStringLiteral("silero_vad.onnx"), vad}});
  const QByteArray planted = "another account's tokens\n";
  // A ProgramData root: this account's own folder lies where the application puts it there.
  const test_support::EnvGuard programData("ProgramData", QFile::encodeName(tempPath(QStringLiteral("pd"))));
  const QString shared = tempPath(QStringLiteral("pd/Tallowin/penwick"));
  const struct {
    const char* name;
    bool plant;  // another account's tokens replace the staged ones before the load
  } cases[] = {{"the staged set as downloaded", false}, {"another account's tokens in the staged set", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(tempPath(QStringLiteral("pd"))).removeRecursively();
    live_stt_own_folder::forgetForTesting();
    const QString log = tempPath(QStringLiteral("read.log"));
    QFile::remove(log);
    LiveSttWorkerOptions worker;
    worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
    worker.killDelay = std::chrono::milliseconds(300);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWIN_FAKE_READ_LOG"), log);
    worker.environment = environment;
    const std::function<QCoro::Task<void>(LiveSttPaths)> load = liveSttWorkerLoadCheck(worker);
    QList<LiveSttPaths> loads;
    LiveSttModelOptions opts = options();
    opts.checkLoad = [&](LiveSttPaths paths) {
      loads.append(paths);
      if (c.plant) {
        const QString theirs = paths.tokens + QStringLiteral(".theirs");
        writeAsOther(theirs, planted);
        EXPECT_TRUE(QFile::remove(paths.tokens));
        EXPECT_TRUE(QFile::rename(theirs, paths.tokens));
      }
      return load(std::move(paths));
    };
    LiveSttModel model(LiveSttEngine::senseVoice, shared, opts);
    awaitTask(model.ensure());
    if (c.plant) {
      EXPECT_THROW(awaitTask(model.redownload(), std::chrono::seconds(60)), LiveSttDownloadError);
    } else {
      EXPECT_EQ(QFileInfo(awaitTask(model.redownload(), std::chrono::seconds(60)).tokens).absolutePath(), model.folder());
      EXPECT_TRUE(test_support::readBytes(log).contains(sha256(served_.value(QStringLiteral("tokens.txt")))));
    }
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(QFileInfo(loads.first().tokens).absolutePath(), model.folder() + QStringLiteral(".staging"));
    EXPECT_TRUE(loads.first().onlyTrusted);
    EXPECT_FALSE(test_support::readBytes(log).contains(sha256(planted))) << test_support::readBytes(log).toStdString();
    expectServedSetIn(model.folder());
  }
}

}  // namespace

#endif

// The rule on one object, as Unix and Windows give its facts: portable, so it runs on every system.
TEST(ModelFileTrustRule, WhoMayChangeAnObjectDecidesWhetherItIsUsed) {
  using model_trust::Breach;
  using model_trust::Grant;
  using model_trust::ObjectFacts;
  using model_trust::Principal;
  namespace access = model_trust::access;
  const Grant othersAddOnly{Principal::other, access::kWriteData | access::kAppendData | access::kWriteAttributes};
  const Grant othersDelete{Principal::other, access::kDelete};
  const Grant othersDeleteChild{Principal::other, access::kDeleteChild};
  const Grant othersWriteFile{Principal::other, access::kWriteData};
  const Grant othersGenericWrite{Principal::other, access::kGenericWrite};
  const Grant othersFullInheritOnly{Principal::other, access::kGenericAll, true};
  const Grant ownerRightsFull{Principal::owner, access::kGenericAll};
  const Grant administratorsFull{Principal::administrators, access::kGenericAll};
  const struct {
    const char* name;
    ObjectFacts facts;
    Breach onUnix;
    Breach onWindows;
  } cases[] = {
      {"this account's file, writable by it alone", {false, Principal::thisAccount}, Breach::none, Breach::none},
      {"the administrators' folder", {true, Principal::administrators, false, false, true, {administratorsFull}},
       Breach::none, Breach::none},
      {"another account's file", {false, Principal::other}, Breach::foreignOwner, Breach::foreignOwner},
      {"a file others may write (mode; write data)", {false, Principal::thisAccount, true, false, true, {othersWriteFile}},
       Breach::othersMayChange, Breach::othersMayChange},
      {"a file others may write (generic write)", {false, Principal::administrators, true, false, true, {othersGenericWrite}},
       Breach::othersMayChange, Breach::othersMayChange},
      {"a folder others may add to but not remove from (sticky; add file and folder)",
       {true, Principal::administrators, true, true, true, {othersAddOnly}}, Breach::none, Breach::none},
      {"a folder others may add to and remove from (not sticky; delete child)",
       {true, Principal::thisAccount, true, false, true, {othersAddOnly, othersDeleteChild}}, Breach::othersMayChange,
       Breach::othersMayChange},
      {"a file others may delete (rename)", {false, Principal::thisAccount, false, false, true, {othersDelete}}, Breach::none,
       Breach::othersMayChange},
      {"a sticky file does not count as a sticky folder", {false, Principal::thisAccount, true, true, true, {othersWriteFile}},
       Breach::othersMayChange, Breach::othersMayChange},
      {"others' full control for what is made inside only (CREATOR OWNER)",
       {true, Principal::administrators, false, false, true, {othersFullInheritOnly, ownerRightsFull}}, Breach::none,
       Breach::none},
      {"no access list at all", {false, Principal::thisAccount, false, false, false, {}}, Breach::none,
       Breach::othersMayChange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model_trust::unixBreach(c.facts), c.onUnix);
    EXPECT_EQ(model_trust::windowsBreach(c.facts), c.onWindows);
  }
}
