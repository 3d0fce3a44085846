// A model root every user of the computer shares, where another account may put, change or swap files:
// no file is counted as downloaded, placed or handed on unless it is the published one (size and SHA-256)
// and only its owner may write it; what was placed is what was checked; a file of another account that
// this one cannot remove ends the download with its name. "Another account" is the user nobody: the test
// runs as root, makes its files nobody's, and starts a download as nobody where that account's rights
// matter (a file it cannot remove).

#include "services/speech/live_stt_file_download.h"
#include "services/speech/live_stt_model.h"
#include "services/speech/live_stt_verified_files.h"
#include "services/speech/worker_backend_factory.h"
#include "support/await.h"
#include "support/audio_fixtures.h"
#include "support/child_reports.h"
#include "support/fake_clock.h"
#include "support/fake_http_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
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

class SharedModelRootTest : public test_support::TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    other_ = anotherAccount();
    if (!other_) GTEST_SKIP() << "files of another account (nobody) need root to make";
    ASSERT_TRUE(server_.listen());
    serve(served_);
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

  LiveSttModelOptions options() {
    LiveSttModelOptions options;
    options.sharedRoot = true;
    options.verified = record_;
    options.sources.senseVoice = server_.url(QStringLiteral("/sense/"));
    options.sources.vad = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    options.sources.senseVoiceKind = LiveSttSourceKind::fixedRevision;
    options.sources.vadKind = LiveSttSourceKind::fixedRevision;
    options.sleeper = std::make_shared<test_support::RecordingSleeper>();
    options.published = [this](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
      if (!served_.contains(name)) return std::nullopt;
      return LiveSttPublishedFile{served_.value(name).size(),
                                  QCryptographicHash::hash(served_.value(name), QCryptographicHash::Sha256).toHex()};
    };
    return options;
  }

  QString root() const { return tempPath(QStringLiteral("models")); }
  QString folder() const { return root() + QStringLiteral("/live_sensevoice"); }
  QString file(const QString& name) const { return folder() + QLatin1Char('/') + name; }

  // Writes `bytes` to `path` as the other account's file with `mode`.
  void writeAsOther(const QString& path, const QByteArray& bytes, mode_t mode = 0666) const {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    out.write(bytes);
    out.close();
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), other_->first, other_->second), 0);
    ASSERT_EQ(::chmod(name.constData(), mode), 0);
  }

  int requestsFor(const QString& name) const {
    int count = 0;
    for (const auto& request : server_.requests()) count += request.target.endsWith("/" + name.toUtf8()) ? 1 : 0;
    return count;
  }

  void expectServedSet() const {
    for (auto it = served_.begin(); it != served_.end(); ++it) {
      EXPECT_EQ(test_support::readBytes(file(it.key())), it.value()) << it.key().toStdString();
    }
  }

  FakeHttpServer server_;
  std::optional<std::pair<uid_t, gid_t>> other_;
  std::shared_ptr<LiveSttVerifiedRecord> record_ =
      std::make_shared<LiveSttVerifiedRecord>(tempPath(QStringLiteral("account/live_stt_checked.json")));
  QMap<QString, QByteArray> served_ = {{QStringLiteral("model.int8.onnx"), bytesOf(40000, 1)},
                                       {QStringLiteral("tokens.txt"), bytesOf(300, 2)},
                                       {QStringLiteral("silero_vad.onnx"), bytesOf(700, 3)}};
  // Answers a request for a file instead of the served file, when it gives one.
  std::function<std::optional<ScriptedResponse>(const QString& name)> respond_;
};

// What another account did to the set before this account's next look: it is not shown as downloaded,
// and the next download puts the published files in its place (the other account's are removed, which
// the folder lets this account do here).
TEST_F(SharedModelRootTest, AFileAnotherAccountChangedOrPutThereIsNotCountedAndIsReplaced) {
  const struct {
    const char* name;
    bool installedFirst;  // this account downloaded the set before the other account acted
    std::function<void(SharedModelRootTest&)> act;
  } cases[] = {
      {"the model overwritten in place with bytes of its size", true,
       [](SharedModelRootTest& t) {
         // In place, as an account that may write the file would: same file, same size.
         QFile out(t.file(QStringLiteral("model.int8.onnx")));
         ASSERT_TRUE(out.open(QIODevice::ReadWrite));
         out.write(bytesOf(40000, 9));
       }},
      {"the model truncated to nothing", true,
       [](SharedModelRootTest& t) { ASSERT_TRUE(QFile::resize(t.file(QStringLiteral("model.int8.onnx")), 0)); }},
      {"the model replaced by another account's file", true,
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QFile::remove(t.file(QStringLiteral("model.int8.onnx"))));
         t.writeAsOther(t.file(QStringLiteral("model.int8.onnx")), bytesOf(40000, 9));
       }},
      {"the folder made beforehand with another account's files", false,
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.folder()));
         ASSERT_EQ(::chown(QFile::encodeName(t.folder()).constData(), t.other_->first, t.other_->second), 0);
         ASSERT_EQ(::chmod(QFile::encodeName(t.folder()).constData(), 0777), 0);
         for (auto it = t.served_.begin(); it != t.served_.end(); ++it) {
           t.writeAsOther(t.file(it.key()), bytesOf(it.value().size(), 7));
         }
       }},
      {"the published bytes, but in a file any account may write", false,
       [](SharedModelRootTest& t) {
         ASSERT_TRUE(QDir().mkpath(t.folder()));
         ASSERT_EQ(::chmod(QFile::encodeName(t.folder()).constData(), 0777), 0);
         for (auto it = t.served_.begin(); it != t.served_.end(); ++it) t.writeAsOther(t.file(it.key()), it.value());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root()).removeRecursively();
    LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
    if (c.installedFirst) {
      awaitTask(model.ensure());
      ASSERT_EQ(awaitTask(model.setState()), LiveSttSetState::ready);
    }
    c.act(*this);
    EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::missing);
    const int modelRequests = requestsFor(QStringLiteral("model.int8.onnx"));
    const LiveSttPaths paths = awaitTask(model.ensure());
    EXPECT_EQ(requestsFor(QStringLiteral("model.int8.onnx")), modelRequests + 1);
    expectServedSet();
    EXPECT_EQ(awaitTask(model.setState()), LiveSttSetState::ready);
    EXPECT_TRUE(LiveSttModel::stillVerified(paths, *record_, options().published));
    // What this account placed only it may write, in a folder where no other account removes it.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file(QStringLiteral("model.int8.onnx"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_uid, ::geteuid());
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
  expectServedSet();
}

// During a new download of a complete set ("Download again"), another account writes whole files into
// the staging folder: they are not taken as downloaded, each file is asked of the server, and the set
// swapped in is the server's.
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
  expectServedSet();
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

// A set this account checked is not read again while its files are unchanged: a recording's start looks
// at their stamps only. A file that changes is hashed again, once.
TEST_F(SharedModelRootTest, ACheckedSetIsHashedAgainOnlyWhenAFileChanged) {
  LiveSttModel model(LiveSttEngine::senseVoice, root(), options());
  awaitTask(model.ensure());
  const int afterDownload = record_->hashed();
  // A model of a later run of this account, with the record read back from its file.
  LiveSttModelOptions later = options();
  later.verified = std::make_shared<LiveSttVerifiedRecord>(tempPath(QStringLiteral("account/live_stt_checked.json")));
  LiveSttModel again(LiveSttEngine::senseVoice, root(), later);
  EXPECT_TRUE(awaitTask(again.isReady()));
  awaitTask(again.ensure());
  EXPECT_EQ(later.verified->hashed(), 0);
  EXPECT_EQ(record_->hashed(), afterDownload);
  // A touch changes the file's times: it is read once more, then no more.
  QFile touched(file(QStringLiteral("tokens.txt")));
  ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
  ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
  touched.close();
  EXPECT_TRUE(awaitTask(again.isReady()));
  EXPECT_TRUE(awaitTask(again.isReady()));
  EXPECT_EQ(later.verified->hashed(), 1);
}

// A recording starts the recogniser only on files this account checked and that are unchanged since: one
// changed after the check fails the start before any worker runs on it. (The same look follows the
// worker's load; a change in between closes the worker.)
TEST_F(SharedModelRootTest, ARecordingStartsTheRecogniserOnlyOnTheCheckedFiles) {
  const QString whisper = root() + QLatin1Char('/') + LiveSttModel::folderName(LiveSttEngine::whisperBase);
  ASSERT_TRUE(QDir().mkpath(whisper));
  QHash<QString, QByteArray> files;
  for (const QString& name : LiveSttModel::fileNames(LiveSttEngine::whisperBase)) {
    // The recogniser's test build reads only the detector, which the real runtime loads.
    files.insert(name, name == QLatin1String("silero_vad.onnx")
                           ? test_support::readBytes(test_support::buildDir() +
                                                     QStringLiteral("/data/assets/vad/silero_vad.onnx"))
                           : QByteArray("placeholder, not a model\n"));
    ASSERT_TRUE(test_support::writeBytes(whisper + QLatin1Char('/') + name, files.value(name)));
  }
  WorkerBackendFactory::Options backends;
  backends.modelRoot = [root = root()]() -> QCoro::Task<QString> { co_return root; };
  backends.model.sharedRoot = true;
  backends.model.verified = record_;
  backends.model.published = [files](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
    if (!files.contains(name)) return std::nullopt;
    return LiveSttPublishedFile{files.value(name).size(),
                                QCryptographicHash::hash(files.value(name), QCryptographicHash::Sha256).toHex()};
  };
  backends.worker.program = QStringLiteral(TALLOWIN_FAKE_LIVE_STT_WORKER);
  backends.worker.killDelay = std::chrono::milliseconds(300);
  WorkerBackendFactory factory(std::move(backends));
  ASSERT_TRUE(awaitTask(factory.isModelReady(LiveSttEngine::whisperBase)));
  const LiveSttPaths paths = LiveSttPaths::inFolder(LiveSttEngine::whisperBase, whisper);
  std::shared_ptr<LiveSttBackend> started =
      awaitTask(factory.start(QStringLiteral("en"), paths), std::chrono::seconds(20));
  ASSERT_TRUE(started);
  started->close();
  started.reset();

  // Another account writes the decoder anew after the check (the same bytes: its times change).
  ASSERT_TRUE(test_support::writeBytes(paths.whisperDecoder, files.value(QStringLiteral("base-decoder.int8.onnx"))));
  try {
    awaitTask(factory.start(QStringLiteral("en"), paths), std::chrono::seconds(20));
    ADD_FAILURE() << "the recogniser started on a file changed after its check";
  } catch (const LiveSttDownloadError& error) {
    EXPECT_FALSE(error.retryable()) << error.what();
  }
  // The next check reads it again and finds it whole.
  EXPECT_TRUE(awaitTask(factory.isModelReady(LiveSttEngine::whisperBase)));
}

// A file that is not the published one in a folder where this account may remove only its own files (the
// other account's folder, sticky): the download ends at once with the file's name, instead of using it or
// retrying. Run as the other account, with the files root's.
TEST_F(SharedModelRootTest, AForeignFileThisAccountCannotRemoveEndsTheDownloadWithItsName) {
  QTemporaryDir shared(QStringLiteral("/tmp/tallowin-shared-models-XXXXXX"));
  ASSERT_TRUE(shared.isValid());
  ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
  const QString set = shared.path() + QStringLiteral("/live_sensevoice");
  ASSERT_TRUE(QDir().mkpath(set));
  ASSERT_EQ(::chmod(QFile::encodeName(set).constData(), 01777), 0);
  const QString foreign = set + QStringLiteral("/model.int8.onnx");
  QFile out(foreign);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytesOf(40000, 9));
  out.close();
  QStringList arguments = {shared.path(), server_.url(QStringLiteral("/sense/")).toString(),
                           server_.url(QStringLiteral("/vad/silero_vad.onnx")).toString(), QStringLiteral("shared")};
  for (auto it = served_.begin(); it != served_.end(); ++it) {
    arguments << it.key() << QString::number(it.value().size())
              << QString::fromLatin1(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex());
  }
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  const auto account = *other_;
  child.setChildProcessModifier([account] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.second) != 0 || ::setuid(account.first) != 0) ::_exit(126);
  });
  child.start(QStringLiteral(TALLOWIN_MODEL_DOWNLOAD_CHILD), arguments);
  ASSERT_TRUE(child.waitForStarted(10000));
  test_support::ChildReports reports(child);
  ASSERT_TRUE(test_support::waitUntil([&] { return reports.latest("done") || reports.latest("failed"); },
                                      std::chrono::seconds(20)))
      << reports.all().toStdString();
  EXPECT_TRUE(reports.latest("failed").value_or(QString()).startsWith(QStringLiteral("the shared model folder holds ") +
                                                                       foreign))
      << reports.all().toStdString();
  child.waitForFinished(5000);
  EXPECT_EQ(requestsFor(QStringLiteral("model.int8.onnx")), 0);
  EXPECT_EQ(test_support::readBytes(foreign), bytesOf(40000, 9));
}

}  // namespace

#endif
