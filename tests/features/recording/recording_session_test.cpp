// The recording session end to end: the row's life from start to stop or dispose, the charged minutes,
// the live transcript and its ordered writes, on a real database file in a temporary data root with a
// scripted recorder, a scripted speech provider and a fake clock.

#include "features/recording/left_recordings.h"
#include "features/recording/presentation/recording_screen_rules.h"
#include "features/recording/recording_session_notifier.h"
#include "l10n/l10n.h"
#include "models/course_actions.h"
#include "models/course_providers.h"
#include "models/quiz_providers.h"
#include "platform/platform_providers.h"
#include "services/audio/recording_providers.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/speech_service_provider.h"

#include "recording_session_fixture.h"

#include "support/app_locale_guard.h"
#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/failed_descriptor_file.h"
#include "support/full_disk_file.h"
#include "support/gate.h"
#include "support/in_memory_preference_store.h"
#include "support/log_capture.h"
#include "support/manual_sleeper.h"
#include "support/qt_printers.h"
#include "support/scripted_speech_provider.h"
#include "support/small_disk_mount.h"
#include "support/unclosable_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::rowCount;
using test_support::ScriptedSpeechProvider;
using test_support::waitUntil;

namespace {

TranscriptEvent finalEvent(const QString& text, std::optional<qint64> startMs = std::nullopt,
                           std::optional<double> confidence = std::nullopt) {
  TranscriptEvent event;
  event.text = text;
  event.isFinal = true;
  event.startMs = startMs;
  event.confidence = confidence;
  return event;
}

TranscriptEvent partialEvent(const QString& text) {
  TranscriptEvent event;
  event.text = text;
  return event;
}

// The grammar correction the tests script: waits for the gate when there is one, then fails or answers
// with the language and the text in capitals. A plain function, so that g++ 12 keeps its by-value
// parameters alive across the wait (docs/toolchain-notes.md).
QCoro::Task<QString> scriptedCorrection(test_support::Gate* gate, const bool* fails, QString language, QString text) {
  if (gate) co_await *gate;
  if (*fails) throw std::runtime_error("model unavailable");
  co_return language + QStringLiteral(": ") + text.toUpper();
}

// Sentences of known lengths for the splitter's partial texts (each ends in a word of four or more
// letters and a period, so its dot ends a sentence).
const QString kFifty1 = QStringLiteral("The lecture begins with a short review of algebra.");
const QString kFifty2 = QStringLiteral("Then we move on to matrices and their determinant.");
const QString kLong = QStringLiteral("Today we will discuss how the immune system recognises a foreign body.");
const QString kFragment = QStringLiteral("We will look at");

struct StoredSegment {
  qint64 startMs;
  qint64 endMs;
  QString text;
  QString speaker;
  double confidence;
  bool operator==(const StoredSegment&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredSegment& s) {
  return out << s.startMs << "-" << s.endMs << " " << s.text.toStdString() << " [" << s.speaker.toStdString() << " "
             << s.confidence << "]";
}

class RecordingSessionTest : public test_support::RecordingSessionFixture {
 protected:
  void SetUp() override {
    RecordingSessionFixture::SetUp();
    prepareDataRoot();
    RecordingService::Options options = recordingOptions();
    options.captureFile = [this](const QString& path) -> std::unique_ptr<QFile> {
      return captureFile_ ? captureFile_(path) : std::make_unique<QFile>(path);
    };

    SpeechService::Options speechOptions;
    speechOptions.loadEngine = [] { return SttEngine::onDevice; };
    speechOptions.providers = SttProviders([provider = provider_] { return provider; });
    speechOptions.initialProvider = [provider = provider_] { return provider; };

    RecordingSessionEnvironment environment;
    environment.beginSpeakers = [this]() -> QCoro::Task<void> {
      ++speakerSessions_;
      if (beginSpeakersGate_) co_await *beginSpeakersGate_;
      if (beginSpeakersFails_) throw std::runtime_error("speaker audio unavailable");
      co_return;
    };
    environment.speakerOfSpan = [this](qint64, qint64 start, qint64 end) -> QCoro::Task<std::optional<QString>> {
      spans_.append({start, end});
      if (speakerGate_) co_await *speakerGate_;
      if (speakerFails_) throw std::runtime_error("no speaker model");
      const std::optional<QString> answer = speaker_;  // a copy: co_return of a member moves it
      co_return answer;
    };
    environment.correctGrammar = [this](QString language, QString text) {
      return scriptedCorrection(correctionGate_, &correctionFails_, std::move(language), std::move(text));
    };
    environment.onLectureReady = [this](qint64 id) -> QCoro::Task<void> {
      readyLectures_.append(id);
      co_return;
    };
    environment.sleeper = stopSleeper_;
    environment.rewriteHeader = rewriteHeader_;
    openSession(std::make_shared<test_support::InMemoryPreferenceStore>(), recordingService(std::move(options)),
                std::make_shared<SpeechService>(std::move(speechOptions)), std::move(environment));
  }

  // Runs before the session opens its database in the data root.
  virtual void prepareDataRoot() {}

  void startSession() {
    clock_->advance(1s);  // a file name of its own
    awaitTask(notifier_->start());
    ASSERT_EQ(state().status, RecordingSessionStatus::recording) << state().errorMessage.value_or("").toStdString();
  }

  // Seconds of silence captured into the WAV.
  void capture(int seconds) { recorder_->push(QByteArray(seconds * 32'000, '\0')); }

  QList<StoredSegment> stored(qint64 recordingId) {
    QList<StoredSegment> result;
    for (const TranscriptSegment& s :
         awaitTask(container_->read(transcriptRepositoryProvider)->getSegmentsByRecording(recordingId))) {
      result.append({s.startMs(), s.endMs(), s.originalText(), s.speakerName(), s.confidence()});
    }
    return result;
  }

  qint64 usedMinutes() {
    const SqlResult result =
        awaitTask(database_->customSelect(QStringLiteral("SELECT used_minutes FROM usage_quotas")));
    return result.rows.at(0).at(0).integer();
  }

  // Stored rows of a recording as "start-end text".
  QStringList storedRows(qint64 recordingId) {
    QStringList rows;
    for (const StoredSegment& s : stored(recordingId))
      rows << QStringLiteral("%1-%2 %3").arg(s.startMs).arg(s.endMs).arg(s.text);
    return rows;
  }

  // Waits until every final line shown has its row.
  void waitForIds() {
    ASSERT_TRUE(waitUntil([&] {
      return std::all_of(state().segments.begin(), state().segments.end(),
                         [](const LiveTranscriptSegment& s) { return !s.isFinal || s.id.has_value(); });
    }));
  }

  // The id of the final line shown at `index`, once it has one.
  qint64 idAt(qsizetype index) {
    waitForIds();
    return state().segments.value(index).id.value_or(-1);
  }

  std::shared_ptr<ScriptedSpeechProvider> provider_ = std::make_shared<ScriptedSpeechProvider>();
  std::optional<QString> speaker_;
  bool speakerFails_ = false;
  int speakerSessions_ = 0;
  bool beginSpeakersFails_ = false;
  test_support::Gate* beginSpeakersGate_ = nullptr;
  test_support::Gate* speakerGate_ = nullptr;
  test_support::Gate* correctionGate_ = nullptr;
  bool correctionFails_ = false;
  QList<std::pair<qint64, qint64>> spans_;
  QList<qint64> readyLectures_;
  PcmTeeWriter::FileFactory captureFile_;  // a plain file when empty
  // Set before SetUp (a fixture's constructor): the sleeper on which the stop's steps end at their limit,
  // and the rewrite of a capture file's header (left_recordings::patchToFileSize when empty).
  std::shared_ptr<Sleeper> stopSleeper_ = Sleeper::real();
  std::function<std::optional<qint64>(const QString&)> rewriteHeader_;
};

TEST_F(RecordingSessionTest, SessionRunsFromStartToCompletedRow) {
  startSession();
  const qint64 id = *state().recordingId;
  const QString wavName = QStringLiteral("recordings/rec_%1.wav").arg(clock_->epochMs());
  // The row knows its file from the start on, so an abrupt end still leads to the audio.
  EXPECT_EQ(row(id).status(), QStringLiteral("recording"));
  EXPECT_EQ(row(id).audioPath(), wavName);
  EXPECT_EQ(state().audioPath, wavName);
  EXPECT_EQ(row(id).language(), QStringLiteral("zh-TW"));
  EXPECT_EQ(row(id).title(), l10n::tr().newRecordingTitle());

  advance(2s);
  provider_->stream->add(finalEvent(QStringLiteral("First sentence."), 500, 0.9));
  advance(3s);
  provider_->stream->add(finalEvent(QStringLiteral("Second sentence."), 4000));
  provider_->stream->add(finalEvent(QStringLiteral("Third sentence."), 0));  // no position: the elapsed time
  EXPECT_EQ(shownTexts(), (QStringList{"First sentence.", "Second sentence.", "Third sentence."}));
  capture(54);

  awaitTask(notifier_->stop());
  // A row's end is the elapsed time when its write began.
  EXPECT_EQ(stored(id), (QList<StoredSegment>{{500, 2000, "First sentence.", "Unknown", 0.9},
                                              {4000, 5000, "Second sentence.", "Unknown", 0.0},
                                              {5000, 5000, "Third sentence.", "Unknown", 0.0}}));
  const Recording done = row(id);
  EXPECT_EQ(done.status(), QStringLiteral("completed"));
  EXPECT_EQ(done.durationSec(), 59);  // the WAV's length
  EXPECT_EQ(done.audioPath(), wavName);
  EXPECT_TRUE(QFile::exists(QDir(root_).filePath(wavName)));
  EXPECT_EQ(usedMinutes(), 1);
  EXPECT_EQ(readyLectures_, QList<qint64>{id});
  EXPECT_EQ(state(), RecordingSessionState());
}

TEST_F(RecordingSessionTest, StopReloadsTheLectureListAndTheTodayCounts) {
  QStringList reloads;
  std::vector<rx::Subscription> subscriptions;
  auto follow = [&](const auto& provider, const char* name) {
    subscriptions.push_back(container_->listen(provider, [&reloads, name](const auto& value) {
      if (value.isLoading()) reloads << QString::fromLatin1(name);
    }));
    awaitTask(container_->future(provider));
  };
  // The recording is linked to its course as the recording screen does it.
  const std::shared_ptr<CourseActions> courses = container_->read(courseActionsProvider);
  const qint64 course = awaitTask(courses->createCourse(QStringLiteral("Physics"), QString(), QString()));
  follow(courseLecturesProvider(course), "lectures");
  follow(todayDueProvider, "todayDue");
  follow(todayReadinessProvider, "todayReadiness");
  startSession();
  awaitTask(courses->assignLecture(course, *state().recordingId));
  awaitTask(container_->future(courseLecturesProvider(course)));
  awaitTask(container_->future(todayDueProvider));
  awaitTask(container_->future(todayReadinessProvider));
  // The lines and the audio path written while it records reload nothing.
  reloads.clear();
  capture(2);
  provider_->stream->add(finalEvent(QStringLiteral("A line."), 100));
  ASSERT_TRUE(waitUntil([&] { return !stored(*state().recordingId).isEmpty(); }));
  EXPECT_EQ(reloads, QStringList());

  awaitTask(notifier_->stop());
  reloads.sort();
  EXPECT_EQ(reloads, (QStringList{"lectures", "todayDue", "todayReadiness"}));
  // The reloads finish before the database closes.
  awaitTask(container_->future(courseLecturesProvider(course)));
  awaitTask(container_->future(todayDueProvider));
  awaitTask(container_->future(todayReadinessProvider));
}

TEST_F(RecordingSessionTest, StopChargesWholeMinutesRoundedUpWithinLimits) {
  struct Case {
    std::chrono::milliseconds active;
    qint64 minutes;
    qint64 durationSec;
  };
  // The WAV is gone before the stop, so the duration is the capture's active time on the clock (a file
  // that can be read decides by its samples instead).
  const QList<Case> cases = {
      {59s, 1, 59}, {61s, 2, 61}, {999ms, 0, 0}, {60s, 1, 60}, {std::chrono::minutes(10'000) + 1s, 9999, 600'001},
  };
  for (const Case& c : cases) {
    awaitTask(database_->customStatement(QStringLiteral("UPDATE usage_quotas SET used_minutes = 0")));
    startSession();
    const qint64 id = *state().recordingId;
    clock_->advance(c.active);
    ASSERT_TRUE(QFile::remove(QDir(root_).filePath(*state().audioPath)));
    awaitTask(notifier_->stop());
    EXPECT_EQ(usedMinutes(), c.minutes) << c.active.count();
    EXPECT_EQ(row(id).durationSec(), c.durationSec) << c.active.count();
    EXPECT_EQ(row(id).status(), QStringLiteral("completed"));
  }
}

TEST_F(RecordingSessionTest, AFailedChargeLeavesTheRowOpenAndStillEndsTheSession) {
  // Without a recording, stop only returns to the initial state.
  const qint64 rows = rowCount(*database_, QStringLiteral("recordings"));
  EXPECT_EQ(awaitTask(notifier_->stop()), StoppedRow::completed);
  EXPECT_EQ(state(), RecordingSessionState());
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), rows);
  EXPECT_EQ(usedMinutes(), 0);

  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_charge BEFORE UPDATE ON usage_quotas BEGIN SELECT RAISE(ABORT, 'quota locked'); END")));
  startSession();
  const qint64 id = *state().recordingId;
  capture(61);
  test_support::LogCapture log;
  EXPECT_EQ(awaitTask(notifier_->stop()), StoppedRow::leftOpen);
  const Recording left = row(id);
  EXPECT_EQ(left.status(), QStringLiteral("recording"));
  EXPECT_EQ(left.durationSec(), 0);
  EXPECT_TRUE(readyLectures_.isEmpty());
  // The initial state, which tells that the row was left open.
  RecordingSessionState told;
  told.rowLeftOpen = true;
  EXPECT_EQ(state(), told);
  EXPECT_TRUE(test_support::LogCapture::warnings().join('\n').contains(QStringLiteral("quota locked")));
}

// The provider container goes (the window closes) while a stop waits for the last line to be stored: the
// stop ends without the container's services, the row stays "recording" with its audio, and the next
// start finishes it.
TEST_F(RecordingSessionTest, AStopThatOutlivesItsContainerLeavesTheRowForTheNextStart) {
  startSession();
  const QString wav = QDir(root_).filePath(*state().audioPath);
  capture(2);
  test_support::Gate speakerGate;
  speakerGate_ = &speakerGate;
  provider_->stream->add(finalEvent(QStringLiteral("The last line."), 100));
  QCoro::Task<StoppedRow> stopping = notifier_->stop();
  subscription_.close();
  container_.reset();
  speakerGate.open();
  speakerGate_ = nullptr;
  EXPECT_EQ(awaitTask(std::move(stopping)), StoppedRow::leftOpen);
  EXPECT_EQ(QFileInfo(wav).size(), WavPcm::headerBytes + 2 * WavPcm::byteRate);
}

TEST_F(RecordingSessionTest, AFullDiskStopsTheRecordingKeepsWhatWasWrittenAndSaysSo) {
  // Room for three seconds of sound and a little more.
  captureFile_ = test_support::FullDiskFile::factory(WavPcm::headerBytes + 3 * WavPcm::byteRate + 1000);
  awaitTask(notifier_->setSourceLang(QStringLiteral("en-US")));
  notifier_->setMaxChars(200);
  startSession();
  const qint64 id = *state().recordingId;
  provider_->stream->add(finalEvent(QStringLiteral("Kept line."), 100));
  ASSERT_TRUE(waitUntil([&] { return !stored(id).isEmpty(); }));
  for (int i = 0; i < 5; ++i) recorder_->push(QByteArray(WavPcm::byteRate, char(i + 1)));
  ASSERT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::diskFull; }));
  // The recording has stopped as by End, with the length its file holds.
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);
  EXPECT_FALSE(state().recordingId);
  const Recording done = row(id);
  EXPECT_EQ(done.status(), QStringLiteral("completed"));
  EXPECT_EQ(done.durationSec(), 3);
  EXPECT_EQ(usedMinutes(), 1);
  EXPECT_EQ(readyLectures_, QList<qint64>{id});
  EXPECT_EQ(stored(id).size(), 1);
  EXPECT_FALSE(container_->read(recordingServiceProvider)->isRecording());
  const QByteArray wav = test_support::readBytes(QDir(root_).filePath(done.audioPath()));
  ASSERT_GE(wav.size(), WavPcm::headerBytes + 3 * WavPcm::byteRate);
  EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(3 * WavPcm::byteRate));
  EXPECT_EQ(wav.mid(WavPcm::headerBytes + 2 * WavPcm::byteRate, WavPcm::byteRate), QByteArray(WavPcm::byteRate, char(3)));

  // The notice stays until the next start, and the screen's choices stay for it.
  EXPECT_EQ(state().captureIssue, CaptureIssue::diskFull);
  EXPECT_EQ(state().sourceLang, QStringLiteral("en-US"));
  EXPECT_EQ(state().maxChars, 200);
  captureFile_ = nullptr;
  startSession();
  EXPECT_EQ(state().captureIssue, CaptureIssue::none);
  awaitTask(notifier_->stop());
}

// End is pressed and the capture's file cannot be closed (its header patch fails): the recording ends all
// the same, the row is left with its file for the next start of the application to finish, the page says
// that it could not be saved just now, and the next recording starts in the same running app.
TEST_F(RecordingSessionTest, AStopThatCannotCloseTheFileEndsTheRecordingAndLeavesItForLater) {
  auto broken = std::make_shared<bool>(false);
  captureFile_ = test_support::UnclosableFile::factory(broken);
  startSession();
  const qint64 id = *state().recordingId;
  capture(2);  // the header is refreshed to count it
  recorder_->push(QByteArray(WavPcm::byteRate / 2, '\1'));
  *broken = true;
  test_support::LogCapture log;
  EXPECT_EQ(awaitTask(notifier_->stop()), StoppedRow::leftOpen);
  EXPECT_FALSE(container_->read(recordingServiceProvider)->isRecording());
  EXPECT_FALSE(BackgroundCapture::isActive());
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);
  EXPECT_TRUE(state().rowLeftOpen);
  EXPECT_EQ(recording_screen::noticeText(state().captureIssue, state().rowLeftOpen),
            l10n::tr().recordingNotSavedYet(QStringLiteral("Tallowin")));
  const Recording left = row(id);
  EXPECT_EQ(left.status(), QStringLiteral("recording"));
  EXPECT_TRUE(readyLectures_.isEmpty());
  const QByteArray wav = test_support::readBytes(QDir(root_).filePath(left.audioPath()));
  EXPECT_EQ(wav.size(), WavPcm::headerBytes + 2 * WavPcm::byteRate + WavPcm::byteRate / 2)
      << "the audio stays for the next start";
  EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(2 * WavPcm::byteRate))
      << "the header is what the last refresh wrote, not the stop's";
  EXPECT_FALSE(test_support::LogCapture::warnings().join('\n').contains(QStringLiteral("can no longer be written")))
      << "the capture ended by a failed write, not by the stop";
  const qsizetype starts = recorder_->calls.count(QStringLiteral("start"));

  *broken = false;
  startSession();
  EXPECT_EQ(recorder_->calls.count(QStringLiteral("start")), starts + 1);
  EXPECT_FALSE(state().rowLeftOpen);
  const qint64 next = *state().recordingId;
  capture(1);
  EXPECT_EQ(awaitTask(notifier_->stop()), StoppedRow::completed);
  EXPECT_EQ(row(next).status(), QStringLiteral("completed"));
  EXPECT_EQ(row(next).durationSec(), 1);
}

// A write of the samples fails mid-recording because the file's descriptor failed (a failing disk, a
// pulled USB stick: EBADF or EIO on every write through it, the final header patch included): the
// recording ends by itself, and the samples written until then all play. The header, last refreshed
// 0.7 s before, is rewritten for every sample the file holds, and the row gets that length at once; the
// page says that what was recorded until then is saved.
TEST_F(RecordingSessionTest, AFailedWriteKeepsEverySampleWrittenBeforeItPlayable) {
  auto broken = std::make_shared<bool>(false);
  captureFile_ = test_support::FailedDescriptorFile::factory(broken);
  startSession();
  const qint64 id = *state().recordingId;
  // 3.5 s in chunks of 0.7 s: the header was last refreshed at 2.8 s.
  const qint64 chunk = WavPcm::byteRate * 7 / 10;
  for (int i = 0; i < 5; ++i) recorder_->push(QByteArray(chunk, char(i + 1)));
  ASSERT_TRUE(waitUntil([&] {
    return QFileInfo(QDir(root_).filePath(*state().audioPath)).size() == WavPcm::headerBytes + 5 * chunk;
  }));
  *broken = true;
  recorder_->push(QByteArray(chunk, char(9)));
  ASSERT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::writeFailed; }));
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);
  EXPECT_FALSE(state().rowLeftOpen);
  EXPECT_EQ(recording_screen::noticeText(state().captureIssue, state().rowLeftOpen), l10n::tr().recordingWriteFailed());
  const Recording done = row(id);
  EXPECT_EQ(done.status(), QStringLiteral("completed"));
  EXPECT_EQ(done.durationSec(), 3) << "the row counts what the header's last refresh counted";
  const QByteArray wav = test_support::readBytes(QDir(root_).filePath(done.audioPath()));
  ASSERT_EQ(wav.size(), WavPcm::headerBytes + 5 * chunk);
  EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(5 * chunk)) << "the header leaves samples unplayed";
  EXPECT_EQ(wav.right(chunk), QByteArray(chunk, char(5)));
  EXPECT_EQ(readyLectures_, QList<qint64>{id});
}

// A write of the samples fails in the moments of a stop, through a descriptor that failed as above: End
// is pressed while the capture that the failure ended is still closing its file (its report comes during
// the stop), or the stop's own end of the capture writes the fragment the recorder still held, and that
// write fails. The stop rewrites the header for every sample the file holds, as a failure outside a stop
// does, and completes the row with that length.
TEST_F(RecordingSessionTest, AWriteThatFailsDuringAStopLeavesAHeaderOfEverySample) {
  const struct {
    const char* name;
    bool failsBeforeTheStop;
  } cases[] = {{"End while the failed capture closes its file", true}, {"the stop's last write fails", false}};
  const qint64 chunk = WavPcm::byteRate * 7 / 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto broken = std::make_shared<bool>(false);
    captureFile_ = test_support::FailedDescriptorFile::factory(broken);
    startSession();
    const qint64 id = *state().recordingId;
    const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
    // 3.5 s in chunks of 0.7 s: the header was last refreshed at 2.8 s.
    for (int i = 0; i < 5; ++i) recorder_->push(QByteArray(chunk, char(i + 1)));
    ASSERT_TRUE(waitUntil([&] {
      return QFileInfo(QDir(root_).filePath(*state().audioPath)).size() == WavPcm::headerBytes + 5 * chunk;
    }));
    *broken = true;
    test_support::Gate recorderStopped;
    if (c.failsBeforeTheStop) {
      // The capture the failed write ended waits in the recorder's stop, its file not yet closed.
      recorder_->stopGate = &recorderStopped;
      recorder_->push(QByteArray(chunk, char(9)));
      ASSERT_TRUE(waitUntil([&] { return recorderStopped.waiting() == 1; }));
      ASSERT_TRUE(capture->isEndingAfterFailure());
    } else {
      recorder_->heldAtStop = QByteArray(chunk, char(9));
    }
    QCoro::Task<StoppedRow> stopping = notifier_->stop();
    recorderStopped.open();
    recorder_->stopGate = nullptr;
    EXPECT_EQ(awaitTask(std::move(stopping)), StoppedRow::completed);
    EXPECT_FALSE(state().rowLeftOpen);
    const Recording done = row(id);
    EXPECT_EQ(done.status(), QStringLiteral("completed"));
    EXPECT_EQ(done.durationSec(), 3) << "the row counts what the header's last refresh counted";
    const QByteArray wav = test_support::readBytes(QDir(root_).filePath(done.audioPath()));
    ASSERT_EQ(wav.size(), WavPcm::headerBytes + 5 * chunk);
    EXPECT_EQ(wav.left(WavPcm::headerBytes), WavPcm::header(5 * chunk)) << "the header leaves samples unplayed";
  }
  captureFile_ = nullptr;
}

// A header rewrite held by a file system that stopped answering: while `holds` is set it waits until the
// test releases it, then rewrites the header as the application does. It runs on the stop's own thread
// for the rewrite, so it is counted and released across threads.
struct RewriteHold {
  std::atomic<bool> holds{false};
  std::atomic<int> entered{0};
  std::atomic<int> finished{0};
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;

  void release() {
    {
      const std::lock_guard lock(mutex);
      open = true;
    }
    released.notify_all();
  }
};

// The stop's steps after a failed write on a sleeper that the test moves on, and a header rewrite that
// waits for the test while it holds.
class RecordingStopLimitTest : public RecordingSessionTest {
 protected:
  RecordingStopLimitTest() {
    stopSleeper_ = sleeper_;
    rewriteHeader_ = [hold = hold_](const QString& path) {
      ++hold->entered;
      if (hold->holds) {
        std::unique_lock lock(hold->mutex);
        hold->released.wait(lock, [&] { return hold->open; });
      }
      const std::optional<qint64> length = left_recordings::patchToFileSize(path);
      ++hold->finished;
      return length;
    };
  }
  void TearDown() override {
    // A rewrite still held finishes before the data root goes; every wait for a limit ends.
    hold_->release();
    waitUntil([&] { return hold_->finished == hold_->entered; });
    sleeper_->advance(std::chrono::hours(1));
    RecordingSessionTest::TearDown();
  }

  std::shared_ptr<test_support::ManualSleeper> sleeper_ = std::make_shared<test_support::ManualSleeper>();
  std::shared_ptr<RewriteHold> hold_ = std::make_shared<RewriteHold>();
};

// A capture that a failed write ended leaves the stop two steps that a file system or sound server that
// stopped answering can hold: the capture's report that it closed its file, and the rewrite of the file's
// header. Neither holds the stop beyond 10 s. A report that does not come counts as a file not closed,
// whose header is rewritten and the row completed with every sample; a rewrite that does not finish
// leaves the row and its file for the next start of the application, as a failed rewrite does (the page
// says so), and when the rewrite left behind finishes later, nothing the stop told changes.
TEST_F(RecordingStopLimitTest, NoStepAfterAFailedWriteHoldsTheStopBeyondItsLimit) {
  const struct {
    const char* name;
    bool reportComes;   // else the ended capture hangs in its recorder's stop, its file not closed
    bool rewriteHangs;
    StoppedRow row;
  } cases[] = {{"the ended capture's report does not come", false, false, StoppedRow::completed},
               {"the header rewrite hangs", true, true, StoppedRow::leftOpen}};
  const qint64 chunk = WavPcm::byteRate * 7 / 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto broken = std::make_shared<bool>(false);
    captureFile_ = test_support::FailedDescriptorFile::factory(broken);
    hold_->holds = c.rewriteHangs;
    startSession();
    const qint64 id = *state().recordingId;
    const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
    // 3.5 s in chunks of 0.7 s: the header was last refreshed at 2.8 s.
    for (int i = 0; i < 5; ++i) recorder_->push(QByteArray(chunk, char(i + 1)));
    const QString wavPath = QDir(root_).filePath(*state().audioPath);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(wavPath).size() == WavPcm::headerBytes + 5 * chunk; }));
    *broken = true;
    test_support::Gate recorderStopped;
    recorder_->stopGate = &recorderStopped;
    recorder_->push(QByteArray(chunk, char(9)));
    ASSERT_TRUE(waitUntil([&] { return recorderStopped.waiting() == 1; }));
    ASSERT_TRUE(capture->isEndingAfterFailure());
    const int rewrites = hold_->entered;

    QCoro::Task<StoppedRow> stopping = notifier_->stop();
    if (c.reportComes) {
      recorderStopped.open();
      recorder_->stopGate = nullptr;
      ASSERT_TRUE(waitUntil([&] { return hold_->entered == rewrites + 1; }));
    }
    // The stop waits for the step that hangs, until its limit.
    ASSERT_TRUE(waitUntil([&] { return sleeper_->pending() > 0; }));
    EXPECT_EQ(sleeper_->pauses.back(), 10s);
    sleeper_->advance(10s - 1ms);
    EXPECT_FALSE(waitUntil([&] { return stopping.isReady(); }, 200ms)) << "the stop waits for the step up to its limit";
    sleeper_->advance(1ms);
    EXPECT_EQ(awaitTask(std::move(stopping), 5s), c.row);
    EXPECT_EQ(state().status, RecordingSessionStatus::idle);
    const QByteArray header = test_support::readBytes(wavPath).left(WavPcm::headerBytes);
    if (c.row == StoppedRow::completed) {
      EXPECT_FALSE(state().rowLeftOpen);
      EXPECT_EQ(row(id).status(), QStringLiteral("completed"));
      EXPECT_EQ(row(id).durationSec(), 3);
      EXPECT_EQ(header, WavPcm::header(5 * chunk)) << "the header counts every sample";
      EXPECT_TRUE(readyLectures_.contains(id));
    } else {
      EXPECT_TRUE(state().rowLeftOpen);
      EXPECT_EQ(recording_screen::noticeText(state().captureIssue, state().rowLeftOpen),
                l10n::tr().recordingNotSavedYet(QStringLiteral("Tallowin")));
      EXPECT_EQ(header, WavPcm::header(4 * chunk)) << "the header is the last refresh's: the rewrite is held";
      // The rewrite left behind finishes: the file is whole, and the row still waits for the next start.
      hold_->release();
      ASSERT_TRUE(waitUntil([&] { return hold_->finished == hold_->entered; }));
      EXPECT_EQ(test_support::readBytes(wavPath).left(WavPcm::headerBytes), WavPcm::header(5 * chunk));
      EXPECT_FALSE(waitUntil([&] { return !state().rowLeftOpen; }, 200ms));
      EXPECT_EQ(row(id).status(), QStringLiteral("recording"));
      EXPECT_TRUE(state().rowLeftOpen);
      EXPECT_FALSE(readyLectures_.contains(id));
    }
    EXPECT_EQ(QFileInfo(wavPath).size(), WavPcm::headerBytes + 5 * chunk) << "the file keeps its audio";
    recorderStopped.open();
    recorder_->stopGate = nullptr;
    ASSERT_TRUE(waitUntil([&] { return !capture->isEndingAfterFailure(); }));
    sleeper_->advance(std::chrono::hours(1));  // the limits of steps that ended in time
  }
  captureFile_ = nullptr;
}

// The data root on a small disk of its own (database, journal and audio files), which the test fills up
// while a recording runs.
class RecordingOnASmallDiskTest : public RecordingSessionTest {
 protected:
  void prepareDataRoot() override { disk_ = std::make_unique<test_support::SmallDiskMount>(root_, 8 * 1024 * 1024); }
  void TearDown() override {
    RecordingSessionTest::TearDown();
    disk_.reset();
  }

  std::unique_ptr<test_support::SmallDiskMount> disk_;
};

// A disk that fills up during a recording takes the audio file and the database alike: the capture ends,
// and its stop cannot complete the row either. The state says so (the notice then tells that the next
// start finishes the row), and the row keeps its file. Two stops at once (End pressed while another stop
// runs) stop once, and both callers learn that the row was left open; once there is room again, a stop
// completes its row.
TEST_F(RecordingOnASmallDiskTest, AStopOnAFullDiskLeavesTheRowOpenAndEveryCallerLearnsIt) {
  if (!disk_->mounted()) GTEST_SKIP() << "mounting a tmpfs needs the right to mount";

  // The capture fails on the full disk and stops by itself.
  startSession();
  const qint64 failed = *state().recordingId;
  provider_->stream->add(finalEvent(QStringLiteral("Kept line."), 100));
  ASSERT_TRUE(waitUntil([&] { return !stored(failed).isEmpty(); }));
  capture(2);
  ASSERT_EQ(container_->read(recordingServiceProvider)->capturedBytes(), 2 * WavPcm::byteRate);
  ASSERT_TRUE(disk_->fill());
  capture(1);
  ASSERT_TRUE(waitUntil([&] { return state().status == RecordingSessionStatus::idle && state().captureIssue != CaptureIssue::none; }));
  EXPECT_EQ(state().captureIssue, CaptureIssue::diskFull);
  EXPECT_TRUE(state().rowLeftOpen);
  EXPECT_EQ(row(failed).status(), QStringLiteral("recording"));
  EXPECT_TRUE(readyLectures_.isEmpty());
  const QString wav = QDir(root_).filePath(row(failed).audioPath());
  EXPECT_GE(QFileInfo(wav).size(), WavPcm::headerBytes + 2 * WavPcm::byteRate) << "the audio stays for the next start";

  // Room for a new recording's row and file; the disk fills up again before it is stopped twice at once.
  ASSERT_TRUE(disk_->makeRoom());
  startSession();
  EXPECT_FALSE(state().rowLeftOpen) << "a new start clears the last stop's notice";
  EXPECT_EQ(state().captureIssue, CaptureIssue::none);
  const qint64 twice = *state().recordingId;
  capture(1);
  ASSERT_TRUE(disk_->fill());
  const qsizetype stopsBefore = recorder_->calls.count(QStringLiteral("stop"));
  QCoro::Task<StoppedRow> first = notifier_->stop();
  QCoro::Task<StoppedRow> second = notifier_->stop();
  EXPECT_EQ(awaitTask(std::move(second)), StoppedRow::leftOpen);
  EXPECT_EQ(awaitTask(std::move(first)), StoppedRow::leftOpen);
  EXPECT_EQ(recorder_->calls.count(QStringLiteral("stop")), stopsBefore + 1) << "one stop of the capture";
  EXPECT_EQ(row(twice).status(), QStringLiteral("recording"));
  EXPECT_TRUE(state().rowLeftOpen);
  EXPECT_EQ(state().status, RecordingSessionStatus::idle);

  // With room again, two stops at once both learn that the row was completed.
  ASSERT_TRUE(disk_->makeRoom());
  startSession();
  const qint64 saved = *state().recordingId;
  capture(1);
  QCoro::Task<StoppedRow> again = notifier_->stop();
  QCoro::Task<StoppedRow> meanwhile = notifier_->stop();
  EXPECT_EQ(awaitTask(std::move(meanwhile)), StoppedRow::completed);
  EXPECT_EQ(awaitTask(std::move(again)), StoppedRow::completed);
  EXPECT_EQ(row(saved).status(), QStringLiteral("completed"));
  EXPECT_EQ(readyLectures_, QList<qint64>{saved});
  EXPECT_FALSE(state().rowLeftOpen);
}

// The session with the input watch of a real capture: two seconds without PCM is a stalled or lost input.
class RecordingSessionInputTest : public RecordingSessionTest {
 protected:
  RecordingSessionInputTest() { stallLimit_ = 2s; }

  // Pushes `pcm` in pieces of 100 ms as a microphone delivers it: each once its time has passed.
  void deliver(const QByteArray& pcm) {
    for (qsizetype at = 0; at < pcm.size(); at += 3200) {
      const QByteArray piece = pcm.mid(at, 3200);
      clock_->advance(std::chrono::milliseconds(piece.size() / 32));
      recorder_->push(piece);
    }
  }
  // Waits for the tick that shows `elapsed`.
  bool shows(std::chrono::milliseconds elapsed) {
    return waitUntil([&] { return state().elapsed == elapsed; }, 2s);
  }
};

// The microphone stops delivering (unplugged with no other input, or stalled): the notice says so within
// the stall limit, the recording waits without counting time and opens the input again and again (each
// opened input has the first-audio limit to deliver), and when audio arrives it goes on in the same
// lecture; End keeps all of it.
TEST_F(RecordingSessionInputTest, AnInputThatStopsDeliveringIsToldAndTheTimeWaitsForIt) {
  startSession();
  const qint64 id = *state().recordingId;
  deliver(test_support::tonePcm(3.0, 0.1));
  ASSERT_TRUE(shows(3s));
  const qsizetype startsBefore = recorder_->calls.count("start");

  // The time is the audio in the file: it stands from the last chunk on, not only once the stall is
  // noticed (it never steps back).
  clock_->advance(1900ms);
  EXPECT_FALSE(waitUntil([&] { return state().elapsed != 3s; }, 100ms));
  EXPECT_EQ(state().captureIssue, CaptureIssue::none);
  clock_->advance(100ms);
  ASSERT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::noInput; }));
  EXPECT_EQ(state().elapsed, 3s) << "the time counts what was recorded";
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  ASSERT_TRUE(waitUntil([&] { return recorder_->calls.count("start") == startsBefore + 1; }))
      << "the input is opened again at once";
  for (int attempt = 2; attempt <= 4; ++attempt) {
    clock_->advance(4s);
    ASSERT_TRUE(waitUntil([&] { return recorder_->calls.count("start") == startsBefore + attempt; }))
        << "the silent input is opened again each time it has had the first-audio limit";
  }
  EXPECT_EQ(state().elapsed, 3s);
  EXPECT_EQ(state().captureIssue, CaptureIssue::noInput);
  EXPECT_EQ(recording_screen::bodyKind(state()), recording_screen::BodyKind::waiting);

  deliver(test_support::tonePcm(0.1, 0.1));
  ASSERT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::none; }));
  EXPECT_TRUE(shows(3100ms));
  deliver(test_support::tonePcm(1.9, 0.1));
  EXPECT_TRUE(shows(5s));
  awaitTask(notifier_->stop());
  const Recording done = row(id);
  EXPECT_EQ(done.status(), QStringLiteral("completed"));
  EXPECT_EQ(done.durationSec(), 5);
  EXPECT_EQ(test_support::readBytes(QDir(root_).filePath(done.audioPath())).size(),
            WavPcm::headerBytes + 5 * WavPcm::byteRate);
}

// A mute (zeros), a muted input's dither or no sound above the floor at any point of the recording is told
// within a few seconds and cleared when sound comes back; quiet speech and a quiet room are sound. Fed
// as a microphone delivers it, in pieces that do not end on the meter's windows.
TEST_F(RecordingSessionInputTest, NothingHeardRecentlyIsToldAndSoundClearsIt) {
  const QString text = QStringLiteral(
      "The lecture begins with a short review of last week. Then we turn to the main theorem of the course, "
      "and after that we look at three examples that show where the theorem fails.");
  const QByteArray speechForty = test_support::speechPcm(text, {}, 0, 0, -40);
  const QByteArray speechFortyFive = test_support::speechPcm(text, {}, 0, 0, -45);
  ASSERT_GT(speechFortyFive.size(), 8 * WavPcm::byteRate) << "espeak-ng and sox make the speech";
  QByteArray offset;
  for (int i = 0; i < 8 * 16000; ++i) offset.append("\x2c\x01", 2);  // 300 in every sample
  const QByteArray tone2 = test_support::tonePcm(2.0, 0.1);
  const QByteArray zeros6(6 * WavPcm::byteRate, '\0');
  struct Case {
    const char* name;
    QByteArray input;
    qsizetype pieceBytes;
    std::optional<std::chrono::milliseconds> toldAt;    // the recording time the notice first shows
    std::optional<std::chrono::milliseconds> clearedAt;  // and when it goes again
  };
  const Case cases[] = {
      {"zerosFromTheStart", QByteArray(8 * WavPcm::byteRate, '\0'), 3200, 5000ms, {}},
      {"aConstantOffset", offset, 2240, 5000ms, {}},
      {"aMuteAfterThreeSecondsOfSound", test_support::tonePcm(3.0, 0.1) + zeros6 + zeros6, 2240, 8000ms, {}},
      {"aMuteAndSoundAgain", tone2 + zeros6 + tone2, 4800, 7000ms, 8000ms},
      {"aMutedInputsDither", test_support::hissPcm(9.0, -95), 3000, 5000ms, {}},
      {"aQuietRoom", test_support::hissPcm(9.0, -70), 3000, {}, {}},
      {"speechFortyDbSofter", speechForty, 3000, {}, {}},
      {"speechFortyFiveDbSofter", speechFortyFive, 2240, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startSession();
    std::optional<std::chrono::milliseconds> told;
    std::optional<std::chrono::milliseconds> cleared;
    for (qsizetype at = 0; at < c.input.size(); at += c.pieceBytes) {
      advanceWith(c.input.mid(at, c.pieceBytes));
      if (!told && state().captureIssue == CaptureIssue::noAudio) told = state().elapsed;
      if (told && !cleared && state().captureIssue == CaptureIssue::none) cleared = state().elapsed;
    }
    // Told at the piece that reaches the limit; cleared at the first piece of sound.
    const auto piece = std::chrono::milliseconds(c.pieceBytes / 32);
    EXPECT_EQ(told.has_value(), c.toldAt.has_value()) << (told ? told->count() : -1);
    if (told && c.toldAt) {
      EXPECT_GE(*told, *c.toldAt - piece);
      EXPECT_LE(*told, *c.toldAt + piece);
    }
    EXPECT_EQ(cleared.has_value(), c.clearedAt.has_value()) << (cleared ? cleared->count() : -1);
    if (cleared && c.clearedAt) {
      // The first window of sound is complete with the piece after the one where it begins.
      EXPECT_GE(*cleared, *c.clearedAt);
      EXPECT_LE(*cleared, *c.clearedAt + 2 * piece);
    }
    EXPECT_EQ(state().status, RecordingSessionStatus::recording);
    awaitTask(notifier_->stop());
  }
}

TEST_F(RecordingSessionTest, AMicrophoneThatDeliversNothingIsToldWhileTheRecordingGoesOn) {
  startSession();
  const qint64 silent = *state().recordingId;
  clock_->advance(4s);
  EXPECT_FALSE(waitUntil([&] { return state().captureIssue != CaptureIssue::none; }, 100ms));
  clock_->advance(2s);
  EXPECT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::noAudio; }));
  EXPECT_EQ(state().status, RecordingSessionStatus::recording);
  clock_->advance(15s);
  EXPECT_FALSE(waitUntil([&] { return state().captureIssue != CaptureIssue::noAudio; }, 100ms));
  EXPECT_EQ(state().elapsed, 0ms) << "no audio, no time";
  // Nothing was captured in 21 s: the lecture lasts nothing and costs nothing.
  awaitTask(notifier_->stop());
  EXPECT_EQ(row(silent).status(), QStringLiteral("completed"));
  EXPECT_EQ(row(silent).durationSec(), 0);
  EXPECT_EQ(usedMinutes(), 0);
  EXPECT_EQ(state().captureIssue, CaptureIssue::none);

  // Sound that comes late ends the notice at the next tick; the length is what was captured.
  startSession();
  const qint64 late = *state().recordingId;
  clock_->advance(6s);
  EXPECT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::noAudio; }));
  advanceWith(test_support::tonePcm(2.0, 0.1));
  EXPECT_TRUE(waitUntil([&] { return state().captureIssue == CaptureIssue::none; }));
  awaitTask(notifier_->stop());
  EXPECT_EQ(row(late).durationSec(), 2);
}

TEST_F(RecordingSessionTest, DisposeLeavesTheRowRecordingWithItsAudio) {
  startSession();
  const qint64 id = *state().recordingId;
  capture(3);
  provider_->stream->add(finalEvent(QStringLiteral("Kept line."), 100));
  ASSERT_TRUE(waitUntil([&] { return !stored(id).isEmpty(); }));
  notifier_.reset();
  subscription_.close();
  // The provider goes on the next turn of the event loop; the capture's stop then patches the header.
  ASSERT_TRUE(waitUntil([&] { return !container_->read(recordingServiceProvider)->isRecording(); }));
  const Recording left = row(id);
  EXPECT_EQ(left.status(), QStringLiteral("recording"));
  EXPECT_EQ(left.durationSec(), 0);
  EXPECT_FALSE(left.audioPath().isEmpty());
  EXPECT_EQ(usedMinutes(), 0);
  EXPECT_TRUE(readyLectures_.isEmpty());
  EXPECT_EQ(stored(id).size(), 1);
}

TEST_F(RecordingSessionTest, AScreenGoneWhileTheMicrophoneOpensLeavesNoCaptureRunning) {
  // The recorder takes a while to open the microphone; the screen goes away meanwhile.
  recorder_->startDelay = 300ms;
  clock_->advance(1s);
  QCoro::Task<void> starting = notifier_->start();
  ASSERT_TRUE(waitUntil([&] { return recorder_->calls.contains(QStringLiteral("start")); }));
  subscription_.close();
  ASSERT_TRUE(waitUntil([&] { return !notifier_->mounted(); }));
  awaitTask(std::move(starting));
  // Nobody could stop a capture that went on: it ends at once, its file kept for the next start to finish.
  const std::shared_ptr<RecordingService> capture = container_->read(recordingServiceProvider);
  EXPECT_TRUE(waitUntil([&] { return !capture->isRecording(); }));
  QList<Recording> left;
  for (const Recording& row : awaitTask(database_->recordings().select())) {
    if (row.status() == QStringLiteral("recording")) left << row;
  }
  ASSERT_EQ(left.size(), 1);
  EXPECT_TRUE(QFile::exists(QDir(root_).filePath(left.front().audioPath())));
}

TEST_F(RecordingSessionTest, TheLiveRowIsThereFromItsStartAndAFailedStartRemovesIt) {
  const auto ids = [&] {
    QList<qint64> result;
    for (const Recording& row : awaitTask(database_->recordings().select())) result << row.id();
    return result;
  };
  startSession();
  const qint64 live = *state().recordingId;
  EXPECT_EQ(row(live).status(), QStringLiteral("recording"));
  capture(2);
  awaitTask(notifier_->stop());

  // A start that fails after its row was made: the row is there, then gone again.
  test_support::Gate speakers;
  beginSpeakersGate_ = &speakers;
  beginSpeakersFails_ = true;
  clock_->advance(1s);
  QCoro::Task<void> starting = notifier_->start();
  ASSERT_TRUE(waitUntil([&] { return speakers.waiting() == 1; }));
  const qint64 failed = *state().recordingId;
  EXPECT_TRUE(ids().contains(failed));
  speakers.open();
  awaitTask(std::move(starting));
  EXPECT_EQ(state().status, RecordingSessionStatus::error);
  EXPECT_FALSE(ids().contains(failed));
  EXPECT_TRUE(ids().contains(live));
  beginSpeakersGate_ = nullptr;
}

TEST_F(RecordingSessionTest, FailedStartsRemoveTheirRowAndExplain) {
  const qint64 before = rowCount(*database_, QStringLiteral("recordings"));
  recorder_->permission = false;
  // A refused microphone is told as such in every interface language, whatever words its text uses.
  for (const char* language : {"en", "ar", "de", "fr", "ja", "ko"}) {
    SCOPED_TRACE(language);
    test_support::AppLocaleGuard locale(QString::fromLatin1(language));
    awaitTask(notifier_->start());
    EXPECT_EQ(state().status, RecordingSessionStatus::error);
    EXPECT_EQ(state().errorMessage, l10n::tr().micPermissionOff());
    EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), before);
  }

  recorder_->permission = true;
  // A microphone that cannot be opened is told in words of what to do (the system's words are logged).
  recorder_->startFailure = "device busy";
  awaitTask(notifier_->start());
  EXPECT_EQ(state().errorMessage, l10n::tr().microphoneUnavailable());
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), before);
  recorder_->startFailure.reset();

  awaitTask(database_->customStatement(QStringLiteral("DELETE FROM workspaces")));
  awaitTask(notifier_->start());
  EXPECT_EQ(state().status, RecordingSessionStatus::error);
  EXPECT_EQ(state().errorMessage, QStringLiteral("Bad state: ") + l10n::tr().workspaceMissing());
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), before);

  // A failure after the elapsed tick started: the row goes, and the tick ends with the session, so the
  // message stays on screen instead of being cleared by the next tick.
  awaitTask(ensureDefaultWorkspace(*database_));
  beginSpeakersFails_ = true;
  awaitTask(notifier_->start());
  EXPECT_EQ(state().status, RecordingSessionStatus::error);
  EXPECT_EQ(state().errorMessage, QStringLiteral("speaker audio unavailable"));
  EXPECT_EQ(rowCount(*database_, QStringLiteral("recordings")), before);
  clock_->advance(3s);
  waitUntil([] { return false; }, 50ms);  // ticks of 1 ms would have run
  EXPECT_EQ(state().errorMessage, QStringLiteral("speaker audio unavailable"));
  EXPECT_EQ(state().elapsed, 0ms);
  beginSpeakersFails_ = false;

  // An error shows until the next update: a later start clears it.
  startSession();
  EXPECT_EQ(state().errorMessage, std::nullopt);
}

TEST_F(RecordingSessionTest, FailedInsertIsLoggedAndLaterLinesAreStored) {
  startSession();
  const qint64 id = *state().recordingId;
  test_support::LogCapture log;
  awaitTask(database_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON transcript_segments WHEN NEW.original_text = 'Bad one.' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
  provider_->stream->add(finalEvent(QStringLiteral("Good one."), 10));
  provider_->stream->add(finalEvent(QStringLiteral("Bad one."), 20));
  provider_->stream->add(finalEvent(QStringLiteral("Good two."), 30));
  awaitTask(notifier_->stop());
  QStringList texts;
  for (const StoredSegment& s : stored(id)) texts << s.text;
  EXPECT_EQ(texts, (QStringList{"Good one.", "Good two."}));
  EXPECT_TRUE(
      test_support::LogCapture::warnings().join('\n').contains(QStringLiteral("storing a transcript line failed")));
  EXPECT_EQ(row(id).status(), QStringLiteral("completed"));
}

TEST_F(RecordingSessionTest, LiveTranscriptEdgeCases) {
  struct Case {
    const char* name;
    std::function<void()> script;
    QStringList shown;                // the live transcript before stop ("~" marks the draft)
    std::optional<QStringList> rows;  // the stored rows after stop as "start-end text"
  };
  const QString whole = kFifty1 + u' ' + kFifty2 + u' ' + kFragment;
  const QString joined = kLong + u' ' + kFragment + QStringLiteral(" cells.");
  const QList<Case> cases = {
      {"blank text is ignored",
       [&] {
         provider_->stream->add(finalEvent(QStringLiteral("A.")));
         provider_->stream->add(finalEvent(QStringLiteral("   ")));
         provider_->stream->add(partialEvent(QStringLiteral(" \t ")));
       },
       {"A."},
       QStringList{"0-0 A."}},
      {"every event while paused is lost",
       [&] {
         awaitTask(notifier_->pause());
         provider_->stream->add(finalEvent(QStringLiteral("Lost."), 10));
         provider_->stream->add(partialEvent(QStringLiteral("lost as well")));
         awaitTask(notifier_->resume());
       },
       {},
       QStringList{}},
      {"a final equal to any earlier final is neither shown nor stored",
       [&] {
         provider_->stream->add(finalEvent(QStringLiteral("A.")));
         provider_->stream->add(finalEvent(QStringLiteral("B.")));
         provider_->stream->add(finalEvent(QStringLiteral("A.")));
       },
       {"A.", "B."},
       QStringList{"0-0 A.", "0-0 B."}},
      {"a partial becomes the draft and the next final replaces it",
       [&] {
         provider_->stream->add(partialEvent(QStringLiteral("hello there")));
         EXPECT_EQ(shownTexts(), QStringList{"~hello there"});
         provider_->stream->add(finalEvent(QStringLiteral("hello there friend.")));
       },
       {"hello there friend."},
       std::nullopt},
      {"stop stores the draft as the last line",
       [&] { provider_->stream->add(partialEvent(QStringLiteral("and one more thing"))); },
       {"~and one more thing"},
       QStringList{"0-0 and one more thing"}},
      {"a reset starts a new cycle and shows nothing",
       [&] {
         provider_->stream->add(finalEvent(QStringLiteral("A.")));
         provider_->stream->add(TranscriptEvent::cycleResetEvent());
       },
       {"A."},
       QStringList{"0-0 A."}},
      {"a final with start 0 takes the elapsed time, and a row's end can lie before its start",
       [&] {
         advance(7s);
         provider_->stream->add(finalEvent(QStringLiteral("Zero means none."), 0));
         provider_->stream->add(finalEvent(QStringLiteral("Positioned."), 9500));  // after the last tick
       },
       {"Zero means none.", "Positioned."},
       QStringList{"7000-7000 Zero means none.", "9500-7000 Positioned."}},
      {"a short piece joins the last line with one blank, written after the line's insert",
       [&] {
         notifier_->setMaxChars(80);
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment));
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment + QStringLiteral(" cells.")));
       },
       {joined},
       QStringList{"0-0 " + joined}},
      {"a short piece after a line the user edited becomes a line of its own",
       [&] {
         notifier_->setMaxChars(80);
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment));
         awaitTask(notifier_->updateSegmentText(idAt(0), QStringLiteral("Edited line.")));
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment + QStringLiteral(" cells.")));
       },
       {"Edited line.", kFragment + QStringLiteral(" cells.")},
       QStringList{"0-0 Edited line.", "0-0 " + kFragment + QStringLiteral(" cells.")}},
      {"a short piece without any line before it becomes the first line",
       [&] {
         notifier_->setMaxChars(80);
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment));
         awaitTask(notifier_->deleteSegment(idAt(0)));
         provider_->stream->add(partialEvent(kLong + u' ' + kFragment + QStringLiteral(" cells.")));
       },
       {kFragment + QStringLiteral(" cells.")},
       QStringList{"0-0 " + kFragment + QStringLiteral(" cells.")}},
      {"a blank edit and a delete of an unknown id change nothing",
       [&] {
         provider_->stream->add(finalEvent(QStringLiteral("Keep me.")));
         const qint64 id = idAt(0);
         awaitTask(notifier_->updateSegmentText(id, QStringLiteral(" \n ")));
         awaitTask(notifier_->deleteSegment(id + 1000));
       },
       {"Keep me."},
       QStringList{"0-0 Keep me."}},
      {"a forced split cuts the draft's complete sentences and keeps the fragment",
       [&] {
         provider_->stream->add(partialEvent(whole));
         EXPECT_TRUE(state().canForceSplit());
         notifier_->forceSplit();
       },
       {kFifty1, kFifty2, "~" + kFragment},
       QStringList{"0-0 " + kFifty1, "0-0 " + kFifty2, "0-0 " + kFragment}},
      {"a forced split without a draft does nothing",
       [&] {
         provider_->stream->add(finalEvent(QStringLiteral("Only line.")));
         EXPECT_FALSE(state().canForceSplit());
         notifier_->forceSplit();
       },
       {"Only line."},
       QStringList{"0-0 Only line."}},
      {"a forced split while paused does nothing",
       [&] {
         provider_->stream->add(partialEvent(whole));
         awaitTask(notifier_->pause());
         notifier_->forceSplit();
       },
       {"~" + whole},
       QStringList{"0-0 " + whole}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notifier_->setMaxChars(120);  // a case may have chosen another length, which start reads back
    startSession();
    const qint64 id = *state().recordingId;
    c.script();
    EXPECT_EQ(shownTexts(), c.shown);
    awaitTask(notifier_->stop());
    if (c.rows) {
      EXPECT_EQ(storedRows(id), *c.rows);
    }
    awaitTask(database_->customStatement(QStringLiteral("DELETE FROM transcript_segments")));
  }
}

TEST_F(RecordingSessionTest, SpeakerAnswersLabelNewLines) {
  startSession();
  const qint64 id = *state().recordingId;
  speaker_ = QStringLiteral("Speaker 2");
  provider_->stream->add(finalEvent(QStringLiteral("One."), 1));
  ASSERT_TRUE(waitUntil([&] { return state().segments.value(0).id.has_value(); }));
  EXPECT_EQ(state().segments.value(0).speakerName, QStringLiteral("Speaker 2"));
  speakerFails_ = true;
  provider_->stream->add(finalEvent(QStringLiteral("Two."), 2));  // takes the last speaker; the failure keeps it
  awaitTask(notifier_->stop());
  EXPECT_EQ(stored(id).value(1).speaker, QStringLiteral("Speaker 2"));
  // Speaker separation started afresh once, with this recording.
  EXPECT_EQ(speakerSessions_, 1);
}

TEST_F(RecordingSessionTest, SpeakerSpansEndAtTheElapsedTimeOrLastAShortWhile) {
  startSession();
  advance(7s);
  provider_->stream->add(finalEvent(QStringLiteral("Before the tick."), 2000));
  provider_->stream->add(finalEvent(QStringLiteral("After the tick."), 9500));
  awaitTask(notifier_->stop());
  // A start after the last tick is asked for with 800 ms.
  EXPECT_EQ(spans_, (QList<std::pair<qint64, qint64>>{{2000, 7000}, {9500, 10300}}));
}

TEST_F(RecordingSessionTest, PausedEventsAreLostAndBookmarksKeepThePausedTime) {
  startSession();
  const qint64 id = *state().recordingId;
  advance(3s);
  awaitTask(notifier_->pause());
  EXPECT_EQ(state().status, RecordingSessionStatus::paused);
  clock_->advance(10s);
  provider_->stream->add(finalEvent(QStringLiteral("Lost."), 1));
  EXPECT_TRUE(state().segments.isEmpty());
  awaitTask(notifier_->addBookmark());
  awaitTask(notifier_->resume());
  advance(1s);
  EXPECT_EQ(state().elapsed, 4s);  // the pause does not count
  awaitTask(notifier_->stop());
  const SqlResult marks = awaitTask(database_->customSelect(
      QStringLiteral("SELECT timestamp_ms FROM bookmarks WHERE recording_id = ?"), {SqlValue(id)}));
  ASSERT_EQ(static_cast<int>(marks.rows.size()), 1);
  EXPECT_EQ(marks.rows.at(0).at(0).integer(), 3000);
  awaitTask(notifier_->addBookmark());  // idle: ignored
  EXPECT_EQ(rowCount(*database_, QStringLiteral("bookmarks")), 1);
}

// The input hands over less audio than time passes (it lost some, or delivers late), never long enough
// for the stall watch: the time shown and a highlight marked now are the position in the file, not the
// time since the start, so the mark lies on the audio it marks.
TEST_F(RecordingSessionTest, TheTimeAndTheHighlightsFollowTheAudioInTheFile) {
  startSession();
  const qint64 id = *state().recordingId;
  for (int i = 0; i < 47; ++i) {
    clock_->advance(170ms);
    recorder_->push(test_support::tonePcm(0.1, 0.1));
  }
  ASSERT_TRUE(waitUntil([&] { return state().elapsed == 4700ms; })) << state().elapsed.count();
  EXPECT_EQ(recording_screen::elapsedText(state().elapsed), QStringLiteral("00:04"));
  awaitTask(notifier_->addBookmark());
  capture(2);  // delivered before the next tick: the mark still takes the position now
  awaitTask(notifier_->addBookmark());
  awaitTask(notifier_->stop());
  const SqlResult marks = awaitTask(database_->customSelect(
      QStringLiteral("SELECT timestamp_ms FROM bookmarks WHERE recording_id = ? ORDER BY timestamp_ms"), {SqlValue(id)}));
  ASSERT_EQ(static_cast<int>(marks.rows.size()), 2);
  EXPECT_EQ(marks.rows.at(0).at(0).integer(), 4700);
  EXPECT_EQ(marks.rows.at(1).at(0).integer(), 6700);
  EXPECT_EQ(row(id).durationSec(), 6);
}

TEST_F(RecordingSessionTest, SegmentEditsDeletesAndPreviews) {
  startSession();
  const qint64 id = *state().recordingId;
  // A line of another recording, which no delete of this session may reach.
  awaitTask(database_->customStatement(
      QStringLiteral("INSERT INTO transcript_segments (recording_id, start_ms, end_ms, original_text, speaker_name, "
                     "translated_text, confidence) VALUES (?, 0, 0, 'Other.', 'Unknown', '', 0)"),
      {SqlValue(id + 100)}));
  const qint64 otherId = awaitTask(database_->customSelect(QStringLiteral("SELECT MAX(id) FROM transcript_segments")))
                             .rows.at(0)
                             .at(0)
                             .integer();
  // The other recording's line (and the demo data's) stay.
  const auto rowsBefore = rowCount(*database_, QStringLiteral("transcript_segments"));

  test_support::Gate speakerGate;
  speakerGate_ = &speakerGate;
  provider_->stream->add(finalEvent(QStringLiteral("Edit me."), 1));
  provider_->stream->add(finalEvent(QStringLiteral("Delete me."), 2));
  // Still waiting for its row: the id it is going to get finds nothing to correct yet.
  try {
    awaitTask(notifier_->previewCorrectSegment(otherId + 1));
    ADD_FAILURE() << "no failure";
  } catch (const AppError& error) {
    EXPECT_EQ(error.message(), l10n::tr().noSegmentToCorrect());
  }
  speakerGate.open();
  speakerGate_ = nullptr;
  const qint64 first = idAt(0);
  const qint64 second = idAt(1);
  EXPECT_EQ(first, otherId + 1);

  // A preview marks the line while it runs and changes neither the line nor its row.
  test_support::Gate correctionGate;
  correctionGate_ = &correctionGate;
  QCoro::Task<QString> preview = notifier_->previewCorrectSegment(first);
  EXPECT_TRUE(state().segments.value(0).isCorrecting);
  EXPECT_FALSE(state().segments.value(1).isCorrecting);
  correctionGate.open();
  correctionGate_ = nullptr;
  EXPECT_EQ(awaitTask(std::move(preview)), QStringLiteral("zh-TW: EDIT ME."));
  EXPECT_FALSE(state().segments.value(0).isCorrecting);
  EXPECT_EQ(state().segments.value(0).text, QStringLiteral("Edit me."));
  // A failed preview clears the mark and reaches the caller.
  correctionFails_ = true;
  EXPECT_THROW(awaitTask(notifier_->previewCorrectSegment(first)), std::runtime_error);
  EXPECT_FALSE(state().segments.value(0).isCorrecting);

  awaitTask(notifier_->updateSegmentText(first, QStringLiteral(" Edited. ")));
  EXPECT_TRUE(state().segments.value(0).isUserEdited);
  awaitTask(notifier_->deleteSegment(otherId));  // not a line of this session: nothing
  awaitTask(notifier_->deleteSegment(second));
  EXPECT_EQ(shownTexts(), QStringList{"Edited."});
  EXPECT_EQ(storedRows(id), QStringList{"1-0 Edited."});
  EXPECT_EQ(rowCount(*database_, QStringLiteral("transcript_segments")), rowsBefore + 1);
  awaitTask(notifier_->stop());
}

TEST_F(RecordingSessionTest, ReloadingTheEngineListensToTheNewProviderStream) {
  startSession();
  const qint64 id = *state().recordingId;
  provider_->stream->add(finalEvent(QStringLiteral("Before the reload.")));
  const std::shared_ptr<TranscriptStream> before = provider_->stream;
  provider_->calls.clear();
  awaitTask(notifier_->reloadSpeechEngine());
  EXPECT_EQ(provider_->calls, (QStringList{"stop", "initialize zh-TW", "start"}));
  ASSERT_NE(provider_->stream, before);
  before->add(finalEvent(QStringLiteral("From the old stream.")));
  provider_->stream->add(finalEvent(QStringLiteral("After the reload.")));
  EXPECT_EQ(shownTexts(), (QStringList{"Before the reload.", "After the reload."}));

  // Only a running recording reloads.
  awaitTask(notifier_->pause());
  provider_->calls.clear();
  awaitTask(notifier_->reloadSpeechEngine());
  EXPECT_TRUE(provider_->calls.isEmpty());
  awaitTask(notifier_->stop());
  EXPECT_EQ(storedRows(id), (QStringList{"0-0 Before the reload.", "0-0 After the reload."}));
}

TEST_F(RecordingSessionTest, LanguageAndLineLengthFollowTheScreenUntilStop) {
  awaitTask(notifier_->setSourceLang(QStringLiteral("en-US")));
  notifier_->setMaxChars(200);
  EXPECT_TRUE(provider_->calls.isEmpty());  // no recording yet: nothing to switch
  startSession();
  const qint64 id = *state().recordingId;
  EXPECT_EQ(row(id).language(), QStringLiteral("en-US"));
  EXPECT_EQ(state().maxChars, 200);
  EXPECT_TRUE(provider_->calls.contains(QStringLiteral("initialize en-US")));
  awaitTask(notifier_->setSourceLang(QStringLiteral("de-DE")));
  EXPECT_EQ(state().sourceLang, QStringLiteral("de-DE"));
  EXPECT_EQ(provider_->calls.last(), QStringLiteral("setLanguage de-DE"));
  awaitTask(notifier_->stop());
  EXPECT_EQ(state().sourceLang, QStringLiteral("zh-TW"));
  EXPECT_EQ(state().maxChars, 120);
  // The chosen length is kept as a setting; the next start reads it back.
  startSession();
  EXPECT_EQ(state().maxChars, 200);
  awaitTask(notifier_->stop());
}

TEST_F(RecordingSessionTest, ARecordingOfACourseWritesItsVocabularyBesideTheWav) {
  const std::optional<Workspace> workspace = awaitTask(database_->workspaces().getSingleOrNull(SelectQuery().limit(1)));
  ASSERT_TRUE(workspace);
  const qint64 courseId = awaitTask(database_->courses().insert(
      CoursesCompanion::insert(workspace->id(), QStringLiteral("Molecular Biology"), QDateTime::currentDateTime())));
  clock_->advance(1s);
  awaitTask(notifier_->start(courseId));
  ASSERT_EQ(state().status, RecordingSessionStatus::recording);
  const QString wav = QDir(root_).filePath(*state().audioPath);
  const QString vocab = wav.left(wav.size() - 4) + QStringLiteral("_vocab.txt");
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(vocab); }));
  EXPECT_TRUE(QString::fromUtf8(test_support::readBytes(vocab)).startsWith(QStringLiteral("Molecular Biology\n")));
  awaitTask(notifier_->stop());
}

}  // namespace
