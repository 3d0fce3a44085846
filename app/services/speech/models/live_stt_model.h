#pragma once

#include "core/clock.h"
#include "services/speech/models/live_stt_download_error.h"
#include "services/speech/models/live_stt_file_download.h"

#include "live_stt/live_stt_engine.h"
#include "live_stt/live_stt_paths.h"
#include "live_stt/model_file_trust.h"
#include "platform/preference_keys.h"

#include <QFile>
#include <QNetworkReply>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// A failed attempt that the download makes again after `delay`: attempt `nextAttempt` of `maxAttempts`.
struct LiveSttRetry {
  int nextAttempt = 0;
  int maxAttempts = 0;
  std::chrono::milliseconds delay{0};
  QString error;  // the failed attempt's error
};

class PreferenceStore;

// How a downloaded file that differs from the catalogue (liveSttPublishedFile) is judged, by where it
// came from:
// - fixedRevision: a default address that names the exact revision the catalogue describes; any other
//   file is damaged.
// - movingRevision: a default address whose file may change upstream (a branch, a release asset); another
//   file is kept when the recogniser loads it (logged as another revision), else damaged.
// - userSet: an address the user set (a mirror, a local server); held to the recogniser's load only, and
//   a file it refuses is "not the expected version of the model".
enum class LiveSttSourceKind { fixedRevision, movingRevision, userSet };

// Where the model files are downloaded from: public files of the sherpa-onnx project. Each is a setting;
// the defaults name the project's public releases.
struct LiveSttModelSources {
  // Stored under preference_keys::kLiveSttWhisperBaseUrl, kLiveSttSenseVoiceUrl and kLiveSttVadUrl.
  QUrl whisperBase;  // folder of "base-encoder.int8.onnx", "base-decoder.int8.onnx", "base-tokens.txt"
  QUrl senseVoice;   // folder of "model.int8.onnx", "tokens.txt"
  QUrl vad;          // the Silero voice-activity model file itself
  LiveSttSourceKind whisperBaseKind = LiveSttSourceKind::userSet;
  LiveSttSourceKind senseVoiceKind = LiveSttSourceKind::userSet;
  LiveSttSourceKind vadKind = LiveSttSourceKind::userSet;

  static LiveSttModelSources defaults();

  // The stored addresses; each one that is missing, blank or not an http(s) address with a host gives
  // its default. Failures of the store reach the caller.
  static LiveSttModelSources load(const PreferenceStore& store);

  // The address of one file of the engine's set, and how a file from there is judged (see
  // liveSttCatalogueEntry); an empty address, and userSet, for a name that is no file of that set.
  QUrl urlOf(LiveSttEngine engine, const QString& fileName) const;
  LiveSttSourceKind kindOf(LiveSttEngine engine, const QString& fileName) const;
  // The preference key of the address one file of the engine's set comes from; empty for a name that is
  // no file of that set.
  static QString settingOf(LiveSttEngine engine, const QString& fileName);
};

// What the publisher gives for one file of a set: its size in bytes and the SHA-256 digest of its
// content (lower-case hexadecimal; empty when none is given).
struct LiveSttPublishedFile {
  qint64 bytes = 0;
  QByteArray sha256;
};

// Which address of LiveSttModelSources a file of a set comes from: the engine's folder (whisperBase or
// senseVoice) or the voice detector's own file (vad).
enum class LiveSttFileSource { engineFolder, vad };

// One file of one engine's set: everything about it is found by the pair of engine and file name, never
// by the name alone (another engine's set may well have a "tokens.txt" or "model.int8.onnx" of its own).
struct LiveSttCatalogueEntry {
  LiveSttEngine engine;
  const char* name;
  LiveSttPublishedFile published;  // as the default sources publish it
  LiveSttFileSource source;
  QString LiveSttPaths::*path;  // where LiveSttPaths holds the file
};

// The sets' catalogue: the entry of a file of an engine's set, or none for a name that is no file of
// that set. The entries of one engine are in the set's download order.
const LiveSttCatalogueEntry* liveSttCatalogueEntry(LiveSttEngine engine, const QString& fileName);

// The published size and SHA-256 of a file of an engine's set (the files the default sources name), or
// none for a name that is no file of that set.
std::optional<LiveSttPublishedFile> liveSttPublishedFile(LiveSttEngine engine, const QString& fileName);

// The gate that the settling of an earlier run's leftovers (LiveSttModel::settleLeftovers) holds closed
// until it has ended: the models handed the gate wait for it before they read or write their folders.
// Made on the UI thread before the settling's first await, so nothing can begin in between.
class LiveSttSettlingGate {
 public:
  LiveSttSettlingGate();
  // Lets every waiting and later call pass; once only, later calls do nothing.
  void open();
  bool isOpen() const;
  // Resumes once the gate is open (at once when it is).
  QCoro::Task<void> passed() const;

 private:
  std::shared_ptr<QPromise<void>> promise_;
};

// In a model root other accounts can write: where this account's own copy of a set is (LiveSttModel::
// ownCopy), or why none can be kept there.
struct LiveSttOwnCopy {
  std::optional<QString> folder;                   // the own set's folder, there and meeting the rule
  std::optional<LiveSttDownloadError> cannotKeep;  // no own copy can be kept: the folder to mend
};

// What the recogniser found of a set on disk: not all files there, all there (and not refused), or all
// there but refused when a recording started (LiveSttModel::markRefused) and not downloaded since.
enum class LiveSttSetState { missing, ready, refused };

struct LiveSttModelOptions {
  LiveSttModelSources sources = LiveSttModelSources::defaults();
  // Attempt n of a file waits n × retryDelay after a failure before the next one.
  std::chrono::milliseconds retryDelay = std::chrono::seconds(3);
  std::chrono::milliseconds headTimeout = std::chrono::seconds(30);   // request sent → response head
  std::chrono::milliseconds chunkTimeout = std::chrono::seconds(30);  // longest pause inside the body
  // One attempt at one file, from its request to its last byte, redirects included: a server that keeps
  // sending a little at a time cannot hold the download for ever. Checked as each part of the body
  // arrives, so an attempt ends at the latest one chunkTimeout after this. What it wrote stays in the
  // ".part" file for the next attempt.
  std::chrono::milliseconds attemptTimeout = std::chrono::minutes(30);
  // Every file's size cap instead of its own (LiveSttModel::maxFileBytes).
  std::optional<qint64> maxFileBytes;
  // The published size and digest of a file of an engine's set, against which each downloaded file is
  // checked before it takes its name (see LiveSttSourceKind for one that differs); a file it gives
  // nothing for is taken as it came. By default the sets' catalogue (liveSttPublishedFile); tests give
  // the files of their loopback server.
  std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine engine, const QString& fileName)> published =
      &liveSttPublishedFile;
  // Loads a set into the recogniser; fails with LiveSttSetRefused when the recogniser refuses it, with
  // anything else when the load could not be made. Used for a newly downloaded set before it replaces the
  // installed one (redownload), and for a set with a file that differs from the catalogue but may be
  // another revision. None: no set is loaded, and such a file is refused.
  std::function<QCoro::Task<void>(LiveSttPaths)> checkLoad;
  // The start-up's settling of leftovers, which every call waits for first; none: nothing to wait for.
  std::shared_ptr<LiveSttSettlingGate> settled;
  // Opens the ".part" file a download writes (a plain QFile by default).
  std::function<std::unique_ptr<QFile>(const QString& path)> openPartFile;
  // Waits between attempts; by default a timer (Sleeper::real()).
  std::shared_ptr<Sleeper> sleeper;
  // Measures each attempt against attemptTimeout; by default Clock::system().
  std::shared_ptr<const Clock> clock;
  // The model root is one that other accounts of the computer can write (AppDataDir::isSharedModelRoot,
  // ProgramData). There a file is used only when it meets the rule of live_stt/model_file_trust.h (no
  // other ordinary account can change it or any folder that leads to it) and has the published size and
  // SHA-256: the set at "<root>/<set folder>" when it meets the rule (installed by an administrator, or
  // one this account downloaded there before), checked once per process by its digest, else this
  // account's own set in "<own folder>/<set folder>" (live_stt_own_folder: beside the maker's folder,
  // a name with a random part, owner-only, made by this account), which the download fills: a file takes its name there only after its size and SHA-256
  // were checked, so a later start reads nothing to trust it. A set that fails the rule is neither used
  // nor changed. Files that differ from the catalogue are refused there, never kept for the recogniser's
  // load. The paths handed on ask the recogniser to check the rule again before each load
  // (LiveSttPaths::onlyTrusted).
  bool sharedRoot = false;
};

// One on-device model set in its folder under the model root: whether it is complete, and its download
// file by file with resume through ".part" files, retries and time-outs.
//
// A model is cheap and short-lived; a download keeps running when the model object goes away before it
// ends (cancel() ends it).
class LiveSttModel {
 public:
  static constexpr int kMaxAttempts = 6;
  static constexpr int kMaxRedirects = kLiveSttMaxRedirects;

  LiveSttModel(LiveSttEngine engine, QString modelRoot, LiveSttModelOptions options = {});

  // "live_whisper_base" or "live_sensevoice".
  static QString folderName(LiveSttEngine engine);
  // The set's files in download order.
  static QStringList fileNames(LiveSttEngine engine);
  // The largest size a file of the engine's set may have: one and a half times its published size, and
  // at least 8 MiB (a token list or a detector of another revision may grow); 0 for a name that is no file
  // of that set. A download that announces or sends more fails with LiveSttFileTooLargeException.
  static qint64 maxFileBytes(LiveSttEngine engine, const QString& fileName);


  LiveSttEngine engine() const;
  // The folder the set is downloaded into: in a shared root this account's own (live_stt_own_folder),
  // known once a call has looked it up (empty before, and when the system does not name the account).
  QString folder() const;
  std::chrono::milliseconds retryDelay() const;
  // The clock the download measures its attempts with (LiveSttModelOptions::clock).
  std::shared_ptr<const Clock> clock() const;
  // The addresses the set is downloaded from (LiveSttModelOptions::sources).
  const LiveSttModelSources& sources() const;

  // True when every file of the set exists (their sizes are not checked); in a shared root, when the set
  // there or this account's own may be used (LiveSttModelOptions::sharedRoot). Looked at on a worker
  // thread.
  QCoro::Task<bool> isReady() const;
  // In a shared root, when the root's set may not be used: this account's own set folder once it is
  // there, meets the rule and is the one in use, or why no copy can be kept at all; else nothing.
  // Makes nothing. Looked at on a worker thread.
  QCoro::Task<LiveSttOwnCopy> ownCopy() const;
  // Whether the set is missing, ready, or refused by the recogniser since it was downloaded.
  QCoro::Task<LiveSttSetState> setState() const;
  // Notes that the recogniser refused the complete set in `folder` (a mark in the folder, which a new
  // download does not carry), or that it took it (the mark goes). Blocking, small.
  // In a shared root the mark is this account's own (another account's mark counts for nobody else).
  static void markRefused(const QString& folder, bool refused, bool sharedRoot = false);

  // In a model root other accounts can write: whether the set of `paths` may be loaded now. Every file
  // must meet the rule and have its published size; one outside this account's own folder under `root`
  // must also have its published SHA-256 (hashed once per process, model files of the administrators').
  // Each file is opened into `held`, which keeps it open (on Windows so that nobody writes, renames or
  // deletes it) until the caller has loaded the set. None: it may; else the failure to show. Blocking,
  // small for this account's own set (nothing is read).
  static std::optional<LiveSttDownloadError> checkForLoad(
      const LiveSttPaths& paths, const QString& root, std::vector<model_trust::ModelFileReader>& held,
      const std::function<std::optional<LiveSttPublishedFile>(LiveSttEngine, const QString&)>& published =
          &liveSttPublishedFile);

  // Settles what downloads of an earlier run left under `modelRoot`, off the UI thread, as the next
  // download would: a set whose replacement was cut off between its two renames is put back (or the
  // replaced set still aside removed), and each set's staging folder is removed. What a download of a
  // running process holds (its lock file beside the folder, see ensure()) is left alone, so that several
  // processes (several users of one machine-wide model folder) may start while one downloads. A link in
  // the place of a staging or set-aside folder is removed as a link, never followed.
  // `sharedRoot` as in LiveSttModelOptions.
  static QCoro::Task<void> settleLeftovers(QString modelRoot, bool sharedRoot = false);

  // Downloads the files that do not exist yet and returns the set's paths. A file that arrives whole but
  // differs from its published size or digest is judged by its source (LiveSttSourceKind): kept when the
  // recogniser loads the set with it, else removed and the call fails (cause `damaged` or `otherVersion`,
  // no retry). A download holds a lock beside its folder ("<folder>.lock", a ProcessLockFile, which
  // every user of the folder can take once its holder has ended, however it ended) while it runs, and
  // waits while another download of the folder holds it (another process, or another call in this one):
  // `onWaiting` is told true when such a wait begins and false when it is over, and cancel() ends it.
  // `onProgress` receives the bytes of the set on disk so far, across all files: first, once the wait is
  // over, what earlier downloads left there (complete files and resumable ".part" files), then after each
  // part of the body that was written. `onRetry` receives each wait before another attempt. A failure that
  // another attempt cannot mend ends the call at once; the others are retried up to kMaxAttempts times per
  // file. Fails with LiveSttDownloadCancelled after cancel(), else with the error of the last attempt.
  // First puts back a set whose replacement was cut off between its two renames and removes a staging
  // folder that no download uses any more.
  QCoro::Task<LiveSttPaths> ensure(std::function<void(qint64)> onProgress = {},
                                   std::function<void(const LiveSttRetry&)> onRetry = {},
                                   std::function<void(bool waiting)> onWaiting = {});

  // A complete set is downloaded again into a staging folder beside it ("<folder>.staging"), checked
  // (every file against its published size and digest, then a load by the recogniser when
  // LiveSttModelOptions::checkLoad is set), and then swapped in place of the installed one, which stays
  // in use until then: a failed, cancelled or refused download leaves it as it was (a refused one fails
  // with the cause `damaged`, one whose load could not be made with `checkNotRun`). An incomplete set is completed in place like ensure(): its complete files
  // stay and its ".part" files are resumed.
  // The callbacks are those of ensure().
  QCoro::Task<LiveSttPaths> redownload(std::function<void(qint64)> onProgress = {},
                                       std::function<void(const LiveSttRetry&)> onRetry = {},
                                       std::function<void(bool waiting)> onWaiting = {});

  // Ends the running download (and any later attempt of it) with LiveSttDownloadCancelled.
  void cancel();

  struct State;

 private:
  std::shared_ptr<State> state_;
};
