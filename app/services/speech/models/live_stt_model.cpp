#include "services/speech/models/live_stt_model.h"

#include "core/background_call.h"
#include "core/log_categories.h"
#include "platform/files/process_lock_file.h"
#include "platform/preference_store.h"
#include "services/net/stored_web_address.h"
#include "services/speech/models/live_stt_account_folder.h"
#include "services/speech/models/live_stt_file_digest.h"
#include "services/speech/models/live_stt_file_download.h"
#include "services/speech/models/live_stt_file_placement.h"
#include "services/speech/models/live_stt_file_stamp.h"
#include "services/speech/models/live_stt_folder_lock.h"
#include "services/speech/models/live_stt_own_folder.h"
#include "services/speech/models/live_stt_plain_file_open.h"
#include "services/speech/models/live_stt_trust_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <optional>
#include <variant>

#include <fcntl.h>

using live_stt_download::AttemptLimits;
using live_stt_download::attemptOnce;
using live_stt_download::Client;
using live_stt_download::downloadsByFolder;
using live_stt_download::fileBytesOnDisk;
using live_stt_download::accountTag;
using live_stt_download::folderKey;
using live_stt_download::keepOwnFile;
using live_stt_download::lockFolder;
using live_stt_download::makeModelFolder;
using live_stt_download::pauseForLock;
using live_stt_download::Placed;
using live_stt_download::placeDownloadedFile;
using live_stt_download::placeVerifiedFile;
using live_stt_download::removeModelFolder;
using live_stt_download::settleFolder;
using live_stt_download::stagingFolderOf;
using live_stt_download::swapFolders;
using live_stt_download::unverifiedPathOf;
using live_stt_download::WaitReport;

using std::chrono::milliseconds;

struct LiveSttModel::State {
  LiveSttEngine engine;
  QString folder;
  LiveSttModelOptions options;
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  std::shared_ptr<Client> running;  // the download under way, if any
  QString root;
  QString sharedSet;  // in a shared root: the set's folder there, used only when it meets the rule
};

namespace {

using State = LiveSttModel::State;

// What a download makes is this account's alone, whatever the root: in a shared root it writes only its
// own folder there.
ProcessLockFile::Sharing sharingOf() { return ProcessLockFile::Sharing::ownerOnly; }

// Settles the leftovers of `folder` (settleFolder) off the UI thread: a lock file there may hang.
QCoro::Task<void> settleInBackground(QString folder, ProcessLockFile::Sharing sharing) {
  auto settle = [folder, sharing] { settleFolder(folder, sharing); };
  QCoro::Task<void> settling = background::run(std::move(settle));
  co_await std::move(settling);
}

// Downloads one file of the set to `target` unless it is there already, with retries; the file ends in
// place or waiting for the set's load (see placeDownloadedFile). `onChunk` receives the bytes of the file
// written so far (attemptOnce).
QCoro::Task<Placed> downloadFile(std::shared_ptr<State> state, std::shared_ptr<Client> client, QString name,
                                 QString target, std::function<void(qint64)> onChunk,
                                 std::function<void(const LiveSttRetry&)> onRetry) {
  const bool shared = state->options.sharedRoot;
  const std::optional<LiveSttPublishedFile> published =
      state->options.published ? state->options.published(state->engine, name) : std::nullopt;
  if (shared) {
    // This account's own folder: a file stays when it meets the rule with the published size, else it
    // goes or the call fails.
    QCoro::Task<bool> keeping = keepOwnFile(published, target);
    if (co_await std::move(keeping)) co_return Placed::inPlace;
  } else {
    // Looked at on a worker thread: the file system may be slow or hung.
    auto look = [target]() -> std::optional<Placed> {
      if (QFileInfo::exists(target)) return Placed::inPlace;
      if (QFileInfo::exists(unverifiedPathOf(target))) return Placed::awaitingLoad;
      return std::nullopt;
    };
    QCoro::Task<std::optional<Placed>> looking = background::run(std::move(look));
    if (const std::optional<Placed> there = co_await std::move(looking)) co_return *there;
  }
  const QUrl url = state->options.sources.urlOf(state->engine, name);
  const LiveSttSourceKind kind = state->options.sources.kindOf(state->engine, name);
  const bool canLoad = static_cast<bool>(state->options.checkLoad);
  const AttemptLimits limits{state->options.headTimeout,
                             state->options.chunkTimeout,
                             state->options.attemptTimeout,
                             state->options.maxFileBytes.value_or(LiveSttModel::maxFileBytes(state->engine, name)),
                             state->options.clock,
                             state->options.openPartFile,
                             state->options.sharedRoot};
  for (int attempt = 1;; ++attempt) {
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    std::exception_ptr failure;
    QString error;
    try {
      co_await attemptOnce(client, url, target, limits, state->cancelled, onChunk);
      if (shared) {
        // What is placed is what was checked, and only the published file is.
        QCoro::Task<void> placing =
            placeVerifiedFile(published, kind, LiveSttModelSources::settingOf(state->engine, name), target);
        co_await std::move(placing);
        co_return Placed::inPlace;
      }
      QCoro::Task<Placed> placing =
          placeDownloadedFile(published, kind, LiveSttModelSources::settingOf(state->engine, name), canLoad, target);
      co_return co_await std::move(placing);
    } catch (const LiveSttDownloadCancelled&) {
      failure = std::current_exception();
    } catch (const LiveSttDownloadError& attemptError) {
      // Another attempt would meet the same host, refusal or answer.
      if (!attemptError.retryable() && !*state->cancelled) throw;
      failure = std::current_exception();
      error = attemptError.message();
    }
    // Any other exception is a program error and ends the download at once.
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    if (attempt >= LiveSttModel::kMaxAttempts) std::rethrow_exception(failure);
    const milliseconds delay = state->options.retryDelay * attempt;
    if (onRetry) onRetry(LiveSttRetry{attempt + 1, LiveSttModel::kMaxAttempts, delay, error});
    auto pause = state->options.sleeper->sleep(delay);
    co_await std::move(pause);
  }
}

// The path of the set's file `name` in `paths`, to put a file waiting for its load in its place.
QString* pathOfFile(LiveSttPaths& paths, const QString& name) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(paths.engine, name);
  return entry == nullptr ? nullptr : &(paths.*(entry->path));
}

// The failure of a load that could not be made (the recogniser worker did not start): it says nothing of
// the files, so nothing is removed or marked for it.
LiveSttDownloadError loadNotRun(const std::string& what) {
  return LiveSttDownloadError("the recogniser could not check the downloaded files: " + what,
                              LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::checkNotRun);
}

// Loads the set in `folder` with its files that differ from the catalogue (`awaiting`, each waiting
// beside its name) into the recogniser. Taken: they take their names, each logged as another revision
// than the catalogued one. Refused (LiveSttSetRefused): they are removed (the next download fetches them
// afresh) and the call fails as damaged, or as not the expected version when one came from an address
// the user set. A load that could not be made leaves them waiting for the next download's load.
QCoro::Task<void> loadAwaitingFiles(std::shared_ptr<State> state, QString folder, QStringList awaiting) {
  LiveSttPaths paths = LiveSttPaths::inFolder(state->engine, folder);
  const QDir dir(folder);
  LiveSttDownloadError::Cause cause = LiveSttDownloadError::Cause::damaged;
  QStringList settings;
  for (const QString& name : awaiting) {
    if (QString* path = pathOfFile(paths, name)) *path = unverifiedPathOf(dir.filePath(name));
    if (state->options.sources.kindOf(state->engine, name) == LiveSttSourceKind::userSet) {
      cause = LiveSttDownloadError::Cause::otherVersion;
      const QString setting = LiveSttModelSources::settingOf(state->engine, name);
      if (!settings.contains(setting)) settings << setting;
    }
  }
  std::string refusal;
  std::string notRun;
  try {
    QCoro::Task<void> loading = state->options.checkLoad(paths);
    co_await std::move(loading);
  } catch (const LiveSttSetRefused& error) {
    refusal = error.what();
  } catch (const std::exception& error) {
    notRun = error.what();
  }
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  if (!notRun.empty()) throw loadNotRun(notRun);
  for (const QString& name : awaiting) {
    const QString target = dir.filePath(name);
    if (!refusal.empty()) {
      QFile::remove(unverifiedPathOf(target));
      continue;
    }
    QFile::remove(target);
    if (!QFile::rename(unverifiedPathOf(target), target)) {
      throw LiveSttDownloadError("cannot move " + unverifiedPathOf(target).toStdString() + " into place",
                                 LiveSttDownloadError::Retry::futile);
    }
    qCInfo(lcSpeech).noquote() << "[live-stt]" << name
                               << "is another revision than the catalogued one; the recogniser loads it, so it is kept";
  }
  if (!refusal.empty()) {
    LiveSttDownloadError failure("the recogniser refused " + awaiting.join(QStringLiteral(", ")).toStdString() +
                                     ", which differ from the catalogue: " + refusal,
                                 LiveSttDownloadError::Retry::futile, cause);
    if (cause == LiveSttDownloadError::Cause::otherVersion) failure.setSettings(settings);
    throw failure;
  }
}

// The mark of a set the recogniser refused (LiveSttModel::markRefused): in a shared root one per account.
QString refusalMarkOf(const QString& folder, bool sharedRoot) {
  return QDir(folder).filePath(sharedRoot ? QStringLiteral(".refused.") + accountTag() : QStringLiteral(".refused"));
}

// Whether the set in `folder` has a refusal mark that counts: in a shared root only one that meets the
// rule for model files (a plain file no other account can have made or changed; where other accounts may
// add files to a folder, as on Windows, one they planted there does not count). Blocking, small.
bool markedRefused(const QString& folder, bool sharedRoot) {
  const QString mark = refusalMarkOf(folder, sharedRoot);
  if (sharedRoot) return model_trust::checkPath(mark).verdict == model_trust::Verdict::trusted;
  return liveSttFileStamp(mark).has_value();
}

// Whether every file of the set exists in `folder` (their sizes are not checked). Blocking, small.
bool setComplete(LiveSttEngine engine, const QString& folder) {
  const QDir dir(folder);
  for (const QString& name : LiveSttModel::fileNames(engine)) {
    if (!QFileInfo::exists(dir.filePath(name))) return false;
  }
  return true;
}

// In a shared root: whether this account's own set in `folder` may be used. Only this account places
// files there, each after its size and SHA-256 were checked: every file meets the rule and has its
// published size, and nothing is read. Blocking, small.
bool ownSetReady(const State& state, const QString& folder) {
  if (folder.isEmpty()) return false;
  const QDir dir(folder);
  for (const QString& name : LiveSttModel::fileNames(state.engine)) {
    const std::optional<LiveSttPublishedFile> published =
        state.options.published ? state.options.published(state.engine, name) : std::nullopt;
    if (!published || published->sha256.isEmpty()) return false;
    const model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(dir.filePath(name), true);
    if (!reader.isOpen() || reader.size() != published->bytes) return false;
  }
  return true;
}

// The failure of the set in `folder` for a load (LiveSttModel::checkForLoad), or none; `own`: the set is
// this account's own, whose files are not read again.
std::optional<LiveSttDownloadError> setFailsForLoad(
    const LiveSttPaths& paths, bool own, std::vector<model_trust::ModelFileReader>& held,
    const std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine, const QString&)>& published) {
  for (const QString& path : paths.files()) {
    const QString name = QFileInfo(path).fileName();
    const std::optional<LiveSttPublishedFile> file = published ? published(paths.engine, name) : std::nullopt;
    model_trust::PathCheck check;
    model_trust::ModelFileReader reader = model_trust::ModelFileReader::open(path, true, &check);
    if (!reader.isOpen()) {
      if (check.verdict == model_trust::Verdict::untrusted || check.verdict == model_trust::Verdict::cannotCheck) {
        return liveSttTrustFailure(check);
      }
      return LiveSttDownloadError("the model file " + path.toStdString() + " is missing", LiveSttDownloadError::Retry::futile);
    }
    if (!file || file->sha256.isEmpty() || reader.size() != file->bytes ||
        (!own && !liveSttDigestMatches(reader, file->sha256))) {
      return LiveSttDownloadError("the model file " + path.toStdString() + " is not the published one",
                                  LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::damaged);
    }
    held.push_back(std::move(reader));
  }
  return std::nullopt;
}

// In a shared root: whether the set at "<root>/<set folder>" may be used (it meets the rule and holds the
// published files, each hashed once per process). Blocking: reads files the process has not checked.
bool sharedSetUsable(const State& state) {
  if (!state.options.sharedRoot) return false;
  std::vector<model_trust::ModelFileReader> held;
  return !setFailsForLoad(LiveSttPaths::inFolder(state.engine, state.sharedSet), false, held, state.options.published);
}

// Whether the set in `folder` is complete: every file there, and in a shared root every one the published
// file. On a worker thread: the file system may be slow or hung, and the check may read the files.
QCoro::Task<bool> setReady(std::shared_ptr<State> state, QString folder) {
  auto check = [state, folder] {
    if (state->options.sharedRoot) return ownSetReady(*state, folder);
    return setComplete(state->engine, folder);
  };
  QCoro::Task<bool> checking = background::run(std::move(check));
  co_return co_await std::move(checking);
}

// Whether a download into a folder continues what an earlier call left there (its complete files and
// ".part" files) or starts from an empty folder.
enum class SetStart { resume, fresh };

// Downloads the set's missing files into `folder`, one call per folder at a time (a later call of this
// process waits until the running one has ended, one of another process through the folder's lock, which
// is taken here unless the caller holds it), and returns the paths of the set there. See
// LiveSttModel::ensure for the callbacks.
QCoro::Task<LiveSttPaths> downloadSet(std::shared_ptr<State> state, QString folder, SetStart start,
                                      std::function<void(qint64)> onProgress,
                                      std::function<void(const LiveSttRetry&)> onRetry,
                                      std::function<void(bool)> onWaiting, bool lockHeld) {
  const ProcessLockFile::Sharing sharing = sharingOf();
  auto making = [folder, sharing] { return makeModelFolder(folder, sharing); };
  QCoro::Task<bool> made = background::run(std::move(making));
  if (!co_await std::move(made)) {
    throw LiveSttDownloadError("cannot create the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  WaitReport waiting(std::move(onWaiting));
  const QString key = folderKey(folder);
  while (const std::shared_ptr<QPromise<void>> other = downloadsByFolder().value(key)) {
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    waiting.begin();
    // Looked at again after a short pause, so that cancel() also ends this wait.
    if (!other->future().isFinished()) co_await pauseForLock();
  }
  if (*state->cancelled) throw LiveSttDownloadCancelled();
  auto ownRun = std::make_shared<QPromise<void>>();
  ownRun->start();
  downloadsByFolder().insert(key, ownRun);
  auto client = std::make_shared<Client>();
  state->running = client;
  // Forget and close the client, and let a waiting call go on, however the call ends.
  struct Forget {
    std::shared_ptr<State> state;
    std::shared_ptr<Client> client;
    QString key;
    std::shared_ptr<QPromise<void>> run;
    ~Forget() {
      if (state->running == client) state->running.reset();
      client->close();
      if (downloadsByFolder().value(key) == run) downloadsByFolder().remove(key);
      run->finish();
    }
  } forget{state, client, key, ownRun};

  std::unique_ptr<ProcessLockFile> lock;
  if (!lockHeld) {
    QCoro::Task<std::unique_ptr<ProcessLockFile>> locking = lockFolder(state->cancelled, folder, sharingOf(), waiting);
    lock = co_await std::move(locking);
  }
  // What the set holds on disk, file by file: what earlier downloads left, then what this one writes.
  const QDir dir(folder);
  const QStringList names = LiveSttModel::fileNames(state->engine);
  const bool shared = state->options.sharedRoot;
  // Emptied (a new download), the refusal of a set that is completed here forgotten (it is a new set), and
  // what is there counted: on a worker thread, as the file system may be slow or hung.
  auto prepare = [state, folder, start, sharing, names, shared]() -> std::optional<std::vector<qint64>> {
    if (start == SetStart::fresh && !(removeModelFolder(folder) && makeModelFolder(folder, sharing))) return std::nullopt;
    if (!setComplete(state->engine, folder)) QFile::remove(refusalMarkOf(folder, shared));
    std::vector<qint64> bytes;
    for (const QString& name : names) bytes.push_back(fileBytesOnDisk(QDir(folder), name, shared));
    return bytes;
  };
  QCoro::Task<std::optional<std::vector<qint64>>> preparing = background::run(std::move(prepare));
  std::optional<std::vector<qint64>> found = co_await std::move(preparing);
  if (!found) {
    throw LiveSttDownloadError("cannot empty the model folder " + folder.toStdString(),
                               LiveSttDownloadError::Retry::futile);
  }
  auto onDisk = std::make_shared<std::vector<qint64>>(std::move(*found));
  auto report = [onDisk, onProgress] {
    if (onProgress) onProgress(std::accumulate(onDisk->begin(), onDisk->end(), qint64(0)));
  };
  waiting.end();
  report();
  QStringList awaitingLoad;
  for (qsizetype index = 0; index < names.size(); ++index) {
    const QString& name = names.at(index);
    std::function<void(qint64)> onChunk = [onDisk, index, report](qint64 fileBytes) {
      (*onDisk)[static_cast<size_t>(index)] = fileBytes;
      report();
    };
    QCoro::Task<Placed> file =
        downloadFile(state, client, name, dir.filePath(name), onChunk, onRetry);
    if (co_await std::move(file) == Placed::awaitingLoad) awaitingLoad << name;
  }
  if (shared) {
    // Each file was checked as it was kept or placed; the set must meet the rule as a whole.
    auto recheck = [state, folder] {
      std::vector<model_trust::ModelFileReader> held;
      return setFailsForLoad(LiveSttPaths::inFolder(state->engine, folder), true, held, state->options.published);
    };
    QCoro::Task<std::optional<LiveSttDownloadError>> rechecking = background::run(std::move(recheck));
    if (const std::optional<LiveSttDownloadError> failed = co_await std::move(rechecking)) throw *failed;
  }
  if (!awaitingLoad.isEmpty()) {
    QCoro::Task<void> loading = loadAwaitingFiles(state, folder, awaitingLoad);
    co_await std::move(loading);
  }
  LiveSttPaths paths = LiveSttPaths::inFolder(state->engine, folder);
  paths.onlyTrusted = shared;
  co_return paths;
}

// The set's folder in this account's own folder `own` (none: the system does not name the account).
QString ownSetOf(const State& state, const QString& own) {
  return own.isEmpty() ? QString() : QDir(own).filePath(LiveSttModel::folderName(state.engine));
}

// In a shared root: looks up (off the UI thread) which own folder this account uses, or would make,
// and sets the set's folder there (`folder`).
QCoro::Task<void> locateOwnSet(std::shared_ptr<State> state) {
  if (!state->options.sharedRoot) co_return;
  auto locate = [root = state->root] { return live_stt_own_folder::locate(root); };
  QCoro::Task<QString> locating = background::run(std::move(locate));
  const QString own = co_await std::move(locating);
  state->folder = ownSetOf(*state, own);
}

// In a shared root: makes this account's own folder (or chooses and makes another where the one in use
// fails the rule) and sets the set's folder there; throws the failure, which names what an
// administrator must mend, where none can be kept.
QCoro::Task<void> prepareOwnSet(std::shared_ptr<State> state) {
  auto prepare = [root = state->root]() -> std::variant<QString, LiveSttDownloadError> {
    QString own;
    if (std::optional<LiveSttDownloadError> failed = live_stt_own_folder::prepare(root, &own)) return *failed;
    return own;
  };
  QCoro::Task<std::variant<QString, LiveSttDownloadError>> preparing = background::run(std::move(prepare));
  const auto prepared = co_await std::move(preparing);
  if (const auto* failed = std::get_if<LiveSttDownloadError>(&prepared)) throw *failed;
  state->folder = ownSetOf(*state, std::get<QString>(prepared));
}

// In a shared root: the set there when it may be used, else none after this account's own folder was
// made and found to meet the rule (else the failure, which names what an administrator must mend).
QCoro::Task<std::optional<LiveSttPaths>> usableSharedSet(std::shared_ptr<State> state) {
  auto look = [state] { return sharedSetUsable(*state); };
  QCoro::Task<bool> looking = background::run(std::move(look));
  if (co_await std::move(looking)) {
    LiveSttPaths paths = LiveSttPaths::inFolder(state->engine, state->sharedSet);
    paths.onlyTrusted = true;
    co_return paths;
  }
  QCoro::Task<void> preparing = prepareOwnSet(state);
  co_await std::move(preparing);
  co_return std::nullopt;
}

// Waits for the start-up's settling when the model was handed its gate.
QCoro::Task<void> afterSettling(std::shared_ptr<State> state) {
  if (!state->options.settled) co_return;
  QCoro::Task<void> passing = state->options.settled->passed();
  co_await std::move(passing);
}

}  // namespace

LiveSttSettlingGate::LiveSttSettlingGate() : promise_(std::make_shared<QPromise<void>>()) { promise_->start(); }

void LiveSttSettlingGate::open() {
  if (!isOpen()) promise_->finish();
}

bool LiveSttSettlingGate::isOpen() const { return promise_->future().isFinished(); }

QCoro::Task<void> LiveSttSettlingGate::passed() const {
  if (isOpen()) co_return;
  QFuture<void> opened = promise_->future();
  co_await opened;
}

LiveSttModelSources LiveSttModelSources::defaults() {
  LiveSttModelSources sources;
  // The Whisper set is asked for at the revision whose files the catalogue's sizes and digests describe
  // (liveSttPublishedFile), so a later change of the repository's main branch is not refused as damaged.
  sources.whisperBase = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-whisper-base/resolve/bb53ee204431c90d314c1cc08d28d23e5b7927cc/"));
  sources.senseVoice = QUrl(QStringLiteral(
      "https://huggingface.co/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"));
  sources.vad = QUrl(QStringLiteral("https://github.com/k2-fsa/sherpa-onnx/releases/download/asr-models/silero_vad.onnx"));
  sources.whisperBaseKind = LiveSttSourceKind::fixedRevision;
  // No address of these two names a fixed revision (a branch; a release asset that may be replaced): a
  // file that differs from the catalogue may be a later revision and is judged by the recogniser's load.
  sources.senseVoiceKind = LiveSttSourceKind::movingRevision;
  sources.vadKind = LiveSttSourceKind::movingRevision;
  return sources;
}

LiveSttModelSources LiveSttModelSources::load(const PreferenceStore& store) {
  const LiveSttModelSources fallback = defaults();
  LiveSttModelSources sources;
  sources.whisperBase = storedWebAddress(store, preference_keys::kLiveSttWhisperBaseUrl, fallback.whisperBase);
  sources.senseVoice = storedWebAddress(store, preference_keys::kLiveSttSenseVoiceUrl, fallback.senseVoice);
  sources.vad = storedWebAddress(store, preference_keys::kLiveSttVadUrl, fallback.vad);
  // An address other than the default is the user's own.
  auto kindOf = [](const QUrl& stored, const QUrl& standard, LiveSttSourceKind standardKind) {
    return stored == standard ? standardKind : LiveSttSourceKind::userSet;
  };
  sources.whisperBaseKind = kindOf(sources.whisperBase, fallback.whisperBase, fallback.whisperBaseKind);
  sources.senseVoiceKind = kindOf(sources.senseVoice, fallback.senseVoice, fallback.senseVoiceKind);
  sources.vadKind = kindOf(sources.vad, fallback.vad, fallback.vadKind);
  return sources;
}

QUrl LiveSttModelSources::urlOf(LiveSttEngine engine, const QString& fileName) const {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return {};
  if (entry->source == LiveSttFileSource::vad) return vad;
  QString folder = (engine == LiveSttEngine::whisperBase ? whisperBase : senseVoice).toString();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return QUrl(folder + fileName);
}

LiveSttSourceKind LiveSttModelSources::kindOf(LiveSttEngine engine, const QString& fileName) const {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return LiveSttSourceKind::userSet;
  if (entry->source == LiveSttFileSource::vad) return vadKind;
  return engine == LiveSttEngine::whisperBase ? whisperBaseKind : senseVoiceKind;
}

QString LiveSttModelSources::settingOf(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return {};
  if (entry->source == LiveSttFileSource::vad) return QString::fromLatin1(preference_keys::kLiveSttVadUrl);
  return QString::fromLatin1(engine == LiveSttEngine::whisperBase ? preference_keys::kLiveSttWhisperBaseUrl
                                                                  : preference_keys::kLiveSttSenseVoiceUrl);
}

LiveSttModel::LiveSttModel(LiveSttEngine engine, QString modelRoot, LiveSttModelOptions options)
    : state_(std::make_shared<State>()) {
  state_->engine = engine;
  state_->root = modelRoot;
  if (options.sharedRoot) {
    // This account's own set is looked up off the UI thread, by the first call that needs it.
    state_->sharedSet = QDir(modelRoot).filePath(folderName(engine));
  } else {
    state_->folder = QDir(modelRoot).filePath(folderName(engine));
  }
  if (!options.sleeper) options.sleeper = Sleeper::real();
  if (!options.clock) options.clock = Clock::system();
  state_->options = std::move(options);
}

QString LiveSttModel::folderName(LiveSttEngine engine) {
  return engine == LiveSttEngine::whisperBase ? QStringLiteral("live_whisper_base") : QStringLiteral("live_sensevoice");
}

namespace {

// Every file of every set, by engine and in each set's download order, as published by the sources of
// LiveSttModelSources::defaults().
const LiveSttCatalogueEntry kCatalogue[] = {
    {LiveSttEngine::whisperBase, "base-encoder.int8.onnx",
     {29'120'534, "0b8fb1304b6109976038efff5ace81720e00386f3ff6b54ee8c75291ca0a1e11"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::whisperEncoder},
    {LiveSttEngine::whisperBase, "base-decoder.int8.onnx",
     {130'672'026, "9759d217388a01b3a4c7c15533201067b48ae819c4daafc8624e64b9409dc02d"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::whisperDecoder},
    {LiveSttEngine::whisperBase, "base-tokens.txt",
     {816'730, "b34b360dbb493e781e479794586d661700670d65564001f23024971d1f2fa126"}, LiveSttFileSource::engineFolder,
     &LiveSttPaths::tokens},
    {LiveSttEngine::whisperBase, "silero_vad.onnx",
     {643'854, "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6"}, LiveSttFileSource::vad,
     &LiveSttPaths::vad},
    {LiveSttEngine::senseVoice, "model.int8.onnx",
     {239'233'841, "c71f0ce00bec95b07744e116345e33d8cbbe08cef896382cf907bf4b51a2cd51"},
     LiveSttFileSource::engineFolder, &LiveSttPaths::senseVoiceModel},
    {LiveSttEngine::senseVoice, "tokens.txt",
     {315'894, "f449eb28dc567533d7fa59be34e2abca8784f771850c78a47fb731a31429a1dc"}, LiveSttFileSource::engineFolder,
     &LiveSttPaths::tokens},
    {LiveSttEngine::senseVoice, "silero_vad.onnx",
     {643'854, "9e2449e1087496d8d4caba907f23e0bd3f78d91fa552479bb9c23ac09cbb1fd6"}, LiveSttFileSource::vad,
     &LiveSttPaths::vad},
};

}  // namespace

const LiveSttCatalogueEntry* liveSttCatalogueEntry(LiveSttEngine engine, const QString& fileName) {
  for (const LiveSttCatalogueEntry& entry : kCatalogue) {
    if (entry.engine == engine && fileName == QLatin1String(entry.name)) return &entry;
  }
  return nullptr;
}

std::optional<LiveSttPublishedFile> liveSttPublishedFile(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return std::nullopt;
  return entry->published;
}

QStringList LiveSttModel::fileNames(LiveSttEngine engine) {
  QStringList names;
  for (const LiveSttCatalogueEntry& entry : kCatalogue) {
    if (entry.engine == engine) names << QString::fromLatin1(entry.name);
  }
  return names;
}

qint64 LiveSttModel::maxFileBytes(LiveSttEngine engine, const QString& fileName) {
  const LiveSttCatalogueEntry* entry = liveSttCatalogueEntry(engine, fileName);
  if (entry == nullptr) return 0;
  // Room for another revision of the file from an address that may move or that the user set.
  constexpr qint64 kSmallest = qint64(8) * 1024 * 1024;
  return std::max(entry->published.bytes + entry->published.bytes / 2, kSmallest);
}

LiveSttEngine LiveSttModel::engine() const { return state_->engine; }

QString LiveSttModel::folder() const { return state_->folder; }

milliseconds LiveSttModel::retryDelay() const { return state_->options.retryDelay; }

std::shared_ptr<const Clock> LiveSttModel::clock() const { return state_->options.clock; }

const LiveSttModelSources& LiveSttModel::sources() const { return state_->options.sources; }

QCoro::Task<bool> LiveSttModel::isReady() const {
  std::shared_ptr<State> state = state_;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  if (state->options.sharedRoot) {
    QCoro::Task<void> locating = locateOwnSet(state);
    co_await std::move(locating);
    auto usable = [state] { return sharedSetUsable(*state); };
    QCoro::Task<bool> looking = background::run(std::move(usable));
    if (co_await std::move(looking)) co_return true;
  }
  QCoro::Task<bool> checking = setReady(state, state->folder);
  co_return co_await std::move(checking);
}

QCoro::Task<LiveSttOwnCopy> LiveSttModel::ownCopy() const {
  std::shared_ptr<State> state = state_;
  if (!state->options.sharedRoot) co_return LiveSttOwnCopy{};
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  auto look = [state]() -> LiveSttOwnCopy {
    LiveSttOwnCopy found;
    if (sharedSetUsable(*state)) return found;
    if (std::optional<LiveSttDownloadError> failed = live_stt_own_folder::cannotKeep(state->root)) {
      found.cannotKeep = std::move(failed);
      return found;
    }
    // Named only once it is there, meets the rule and is the one in use; a link in the set's place is
    // no folder of the set.
    const std::optional<QString> own = live_stt_own_folder::existing(state->root);
    if (!own) return found;
    const QString set = ownSetOf(*state, *own);
    const QFileInfo named(set);
    if (named.isDir() && !named.isSymLink() && !named.isJunction() &&
        model_trust::checkPath(set).verdict == model_trust::Verdict::trusted) {
      found.folder = set;
    }
    return found;
  };
  QCoro::Task<LiveSttOwnCopy> looking = background::run(std::move(look));
  co_return co_await std::move(looking);
}

QCoro::Task<LiveSttSetState> LiveSttModel::setState() const {
  std::shared_ptr<State> state = state_;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  if (state->options.sharedRoot) {
    QCoro::Task<void> locating = locateOwnSet(state);
    co_await std::move(locating);
    // The set of the root is not this account's to mark: usable is ready.
    auto usable = [state] { return sharedSetUsable(*state); };
    QCoro::Task<bool> looking = background::run(std::move(usable));
    if (co_await std::move(looking)) co_return LiveSttSetState::ready;
  }
  QCoro::Task<bool> checking = setReady(state, state->folder);
  if (!co_await std::move(checking)) co_return LiveSttSetState::missing;
  const QString folder = state->folder;
  const bool shared = state->options.sharedRoot;
  auto look = [folder, shared] { return markedRefused(folder, shared); };
  QCoro::Task<bool> looking = background::run(std::move(look));
  co_return co_await std::move(looking) ? LiveSttSetState::refused : LiveSttSetState::ready;
}

void LiveSttModel::markRefused(const QString& folder, bool refused, bool sharedRoot) {
  const QString mark = refusalMarkOf(folder, sharedRoot);
  if (!refused) {
    QFile::remove(mark);
    return;
  }
  // Opened as the lock file is: a FIFO in its place is refused without waiting, a link not followed.
  const int fd = liveSttOpenPlainFile(mark, O_WRONLY, true, sharedRoot ? 0644 : -1);
  if (fd < 0) {
    qCWarning(lcSpeech).noquote() << "[live-stt] cannot mark the refused set in" << folder << ":"
                                  << QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  QFile closing;
  closing.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

std::optional<LiveSttDownloadError> LiveSttModel::checkForLoad(
    const LiveSttPaths& paths, const QString& root, std::vector<model_trust::ModelFileReader>& held,
    const std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine, const QString&)>& published) {
  const QString own = live_stt_own_folder::locate(root);
  const QString folder = QDir::cleanPath(QFileInfo(paths.tokens).absolutePath());
  const bool ownSet = !own.isEmpty() && folder.startsWith(QDir::cleanPath(own) + QLatin1Char('/'));
  return setFailsForLoad(paths, ownSet, held, published);
}

QCoro::Task<void> LiveSttModel::settleLeftovers(QString modelRoot, bool sharedRoot) {
  const ProcessLockFile::Sharing sharing = sharingOf();
  QFuture<void> settling = QtConcurrent::run([modelRoot, sharedRoot, sharing] {
    // In a shared root only this account's own folder is this account's to settle, and only once it is
    // there and meets the rule: nothing is settled, locked or made in a folder another account holds.
    const std::optional<QString> base = sharedRoot ? live_stt_own_folder::existing(modelRoot)
                                                   : std::optional<QString>(modelRoot);
    if (!base) return;
    for (const LiveSttEngine engine : {LiveSttEngine::senseVoice, LiveSttEngine::whisperBase}) {
      settleFolder(QDir(*base).filePath(folderName(engine)), sharing);
    }
  });
  co_await settling;
}

QCoro::Task<LiveSttPaths> LiveSttModel::ensure(std::function<void(qint64)> onProgress,
                                               std::function<void(const LiveSttRetry&)> onRetry,
                                               std::function<void(bool)> onWaiting) {
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  if (state->options.sharedRoot) {
    QCoro::Task<std::optional<LiveSttPaths>> looking = usableSharedSet(state);
    if (const std::optional<LiveSttPaths> shared = co_await std::move(looking)) co_return *shared;
  }
  QCoro::Task<void> leftovers = settleInBackground(state->folder, sharingOf());
  co_await std::move(leftovers);
  QCoro::Task<LiveSttPaths> downloading =
      downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry),
                  std::move(onWaiting), false);
  co_return co_await std::move(downloading);
}

QCoro::Task<LiveSttPaths> LiveSttModel::redownload(std::function<void(qint64)> onProgress,
                                                   std::function<void(const LiveSttRetry&)> onRetry,
                                                   std::function<void(bool)> onWaiting) {
  // The state is shared: the call does not depend on this object's lifetime.
  std::shared_ptr<State> state = state_;
  *state->cancelled = false;
  QCoro::Task<void> settled = afterSettling(state);
  co_await std::move(settled);
  if (state->options.sharedRoot) {
    // A new download goes into this account's own folder, whatever the root's set is.
    QCoro::Task<void> preparing = prepareOwnSet(state);
    co_await std::move(preparing);
  }
  QCoro::Task<void> leftovers = settleInBackground(state->folder, sharingOf());
  co_await std::move(leftovers);
  QCoro::Task<bool> checking = setReady(state, state->folder);
  if (!co_await std::move(checking)) {
    QCoro::Task<LiveSttPaths> completing =
        downloadSet(state, state->folder, SetStart::resume, std::move(onProgress), std::move(onRetry),
                    std::move(onWaiting), false);
    co_return co_await std::move(completing);
  }

  // The staging folder's lock is held from before the folder is emptied until after the swap and the
  // clean-up: no other process settles or writes it meanwhile.
  const QString staging = stagingFolderOf(state->folder);
  std::unique_ptr<ProcessLockFile> stagingLock;
  {
    WaitReport waiting(onWaiting);
    QCoro::Task<std::unique_ptr<ProcessLockFile>> locking = lockFolder(state->cancelled, staging, sharingOf(), waiting);
    stagingLock = co_await std::move(locking);
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<LiveSttPaths> downloading =
        downloadSet(state, staging, SetStart::fresh, std::move(onProgress), std::move(onRetry), std::move(onWaiting),
                    true);
    co_await std::move(downloading);
    if (*state->cancelled) throw LiveSttDownloadCancelled();
    QCoro::Task<bool> checkingNew = setReady(state, staging);
    if (!co_await std::move(checkingNew)) {
      throw LiveSttDownloadError("the downloaded model set is incomplete", LiveSttDownloadError::Retry::futile);
    }
    if (state->options.checkLoad) {
      // The recogniser must take the new set before it replaces one it takes.
      std::string refusal;
      std::string notRun;
      try {
        // Checked as every load is: in a shared root the worker checks the rule itself before it reads.
        LiveSttPaths staged = LiveSttPaths::inFolder(state->engine, staging);
        staged.onlyTrusted = state->options.sharedRoot;
        QCoro::Task<void> loading = state->options.checkLoad(staged);
        co_await std::move(loading);
      } catch (const LiveSttSetRefused& error) {
        refusal = error.what();
      } catch (const std::exception& error) {
        notRun = error.what();
      }
      if (*state->cancelled) throw LiveSttDownloadCancelled();
      // A load that could not be made is no verdict on the new set, but it was not checked either: it
      // does not replace the installed one.
      if (!notRun.empty()) throw loadNotRun(notRun);
      if (!refusal.empty()) {
        throw LiveSttDownloadError("the recogniser refused the downloaded model set: " + refusal,
                                   LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::damaged);
      }
    }
    const QString folder = state->folder;
    auto swap = [staging, folder] { return swapFolders(staging, folder); };
    QCoro::Task<bool> swapping = background::run(std::move(swap));
    if (!co_await std::move(swapping)) {
      throw LiveSttDownloadError("cannot put the downloaded model set in place of " + state->folder.toStdString(),
                                 LiveSttDownloadError::Retry::futile);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // What a failed or cancelled download left in the staging folder is not resumed: a later download
  // starts it afresh.
  auto clear = [staging] { removeModelFolder(staging); };
  QCoro::Task<void> clearing = background::run(std::move(clear));
  co_await std::move(clearing);
  if (failure) std::rethrow_exception(failure);
  LiveSttPaths paths = LiveSttPaths::inFolder(state->engine, state->folder);
  paths.onlyTrusted = state->options.sharedRoot;
  co_return paths;
}

void LiveSttModel::cancel() {
  *state_->cancelled = true;
  if (state_->running) state_->running->close();
}
