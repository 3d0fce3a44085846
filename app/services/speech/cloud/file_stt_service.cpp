/*
 * Transcribes a stored recording through the ChatGPT backend and replaces its transcript.
 * transcribeRecording() checks the recording, gets a session and marks the row "processing";
 * transcribeFile() then cuts the audio and sends the chunks in order, each prompt carrying the end
 * of the text before it. The timed pieces become rows that replace the old ones in one
 * transaction. Success ends in "completed"; a failure after the "processing" mark sets "uploaded"
 * and is thrown on to the caller. FileJob carries the settings and the session, which sendChunk()
 * may renew on the way.
 */
#include "services/speech/cloud/file_stt_service.h"

#include "core/text_trim.h"
#include "l10n/l10n.h"
#include "services/ai/lecture_vocab.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/cloud/chatgpt_transcribe_exception.h"
#include "services/speech/cloud/file_stt_error.h"
#include "services/speech/cloud/spread_chunk_text.h"
#include "services/speech/transcription_settings.h"
#include "services/storage/audio_path_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <vector>

namespace {

// The tail of a chunk's text carried into the next chunk's prompt, in UTF-16 units.
constexpr qsizetype kContextLength = 200;

// What the transcription of one file needs besides the file itself.
struct FileJob {
  std::shared_ptr<AiGateway> gateway;
  std::shared_ptr<ChatGptTranscribeClient> client;
  // Not constant during a job: sendChunk() replaces it after a 401.
  ChatGptSession session;
  std::optional<QString> subject;
  // The speech code goes into the prompt builder, while `language` below is the form derived from
  // it for the request.
  QString speechCode;
  QString language;
  int maxChars = 0;
  // Length of the whole recording in milliseconds, 0 when unknown; stands in for a chunk without a
  // usable duration.
  qint64 totalMs = 0;
};

// The trimmed name of the recording's course: its "lecture_courses" row, then that course's row. None
// without either, with a blank name, or when the lookup fails.
QCoro::Task<std::optional<QString>> courseNameIn(std::shared_ptr<AppDatabase> database, qint64 recordingId) {
  // The course name only improves the prompt, so a database error counts as "no course" and does
  // not end the transcription.
  try {
    const LectureCoursesTable& links = database->lectureCourses();
    const std::optional<LectureCourse> link =
        co_await links.getSingleOrNull(SelectQuery(links.recordingId.equals(recordingId)).limit(1));
    if (!link) co_return std::nullopt;
    const CoursesTable& courses = database->courses();
    const std::optional<Course> course =
        co_await courses.getSingleOrNull(SelectQuery(courses.id.equals(link->courseId())).limit(1));
    if (!course) co_return std::nullopt;
    const QString name = trimText(course->name());
    if (name.isEmpty()) co_return std::nullopt;
    co_return name;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> setStatus(std::shared_ptr<RecordingRepository> recordings, qint64 recordingId, QString status) {
  RecordingsCompanion change;
  change.status = std::move(status);
  co_await recordings->updateRecording(recordingId, std::move(change));
}

// Sends one chunk; a refused token gets one forced refresh of the session (kept for later chunks) and one
// more try of the same chunk.
QCoro::Task<HttpWhisperResult> sendChunk(FileJob& job, const WavChunk& chunk, std::optional<QString> prompt) {
  try {
    co_return co_await job.client->transcribe(job.session.accessToken(), job.session.accountId(), chunk.path,
                                              job.language, prompt);
  } catch (const ChatGptTranscribeException& refusal) {
    // A coroutine cannot await inside a catch block, so a 401 just leaves the handler and the
    // refresh follows below. Any other refusal goes straight to the caller.
    if (refusal.statusCode() != 401) throw;
  }
  job.session = co_await job.gateway->chatGptSession(true);
  // Outside the try block, so a second 401 reaches the caller and there is no endless refreshing.
  co_return co_await job.client->transcribe(job.session.accessToken(), job.session.accountId(), chunk.path,
                                            job.language, prompt);
}

// Cuts the file into chunks in a fresh private folder, sends them one after another and gathers their
// timed pieces. The folder goes with everything in it on every way out.
QCoro::Task<HttpWhisperResult> transcribeFile(FileJob job, QString path) {
  QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("chatgpt_stt_chunks_XXXXXX")));
  if (!folder.isValid()) {
    throw std::runtime_error("cannot create a temporary folder: " + folder.errorString().toStdString());
  }
  // The chunk files live in `folder`, which therefore has to stay in scope until the last chunk is
  // sent.
  const QList<WavChunk> chunks = co_await WavPcm::splitForStt(path, folder.path());

  QString context;
  QList<HttpWhisperSegment> segments;
  for (const WavChunk& chunk : chunks) {
    const QString promptText = LectureVocab::buildPrompt(job.subject, job.speechCode, context, {});
    const std::optional<QString> prompt = promptText.isEmpty() ? std::nullopt : std::optional<QString>(promptText);
    // Chunks cannot be sent in parallel: the next prompt needs the text of this answer.
    const HttpWhisperResult result = co_await sendChunk(job, chunk, prompt);

    const QString text = trimText(result.text);
    // A chunk without text adds no segments and leaves `context` alone, so the next prompt still
    // carries the last text that was heard.
    if (text.isEmpty()) continue;
    // A chunk duration below 1 ms gives no span to spread the text over, so the recording's whole
    // length is used.
    const qint64 durationMs = chunk.durationMs < 1 ? job.totalMs : chunk.durationMs;
    segments.append(spreadChunkText(text, durationMs, job.maxChars, chunk.startMs));
    // A text of 180 units is carried whole; of 450 units only the last 200 are kept and trimmed
    // again, as the cut may fall on a space.
    context = text.size() <= kContextLength ? text : trimText(text.right(kContextLength));
  }

  QStringList texts;
  for (const HttpWhisperSegment& segment : segments) texts.append(segment.text);
  co_return HttpWhisperResult{texts.join(QLatin1Char('\n')), segments};
}

}  // namespace

// Without a client the service makes its own, which talks to the default ChatGPT host.
FileSttService::FileSttService(std::shared_ptr<AppDatabase> database, std::shared_ptr<AiGateway> gateway,
                               std::shared_ptr<RecordingRepository> recordings,
                               std::shared_ptr<TranscriptRepository> transcripts,
                               std::shared_ptr<const PreferenceStore> preferences,
                               std::shared_ptr<ChatGptTranscribeClient> client)
    : database_(std::move(database)),
      gateway_(std::move(gateway)),
      recordings_(std::move(recordings)),
      transcripts_(std::move(transcripts)),
      preferences_(std::move(preferences)),
      client_(client ? std::move(client) : std::make_shared<ChatGptTranscribeClient>()) {}

// Returns the number of segments written. The checks up to the session request run before the
// status changes, so a missing recording, a missing file or a failed sign-in leaves the row as it
// was.
QCoro::Task<int> FileSttService::transcribeRecording(qint64 recordingId) {
  // Everything the call uses is held here, so the service may go away while it runs.
  const std::shared_ptr<AppDatabase> database = database_;
  const std::shared_ptr<RecordingRepository> recordings = recordings_;
  const std::shared_ptr<const PreferenceStore> preferences = preferences_;
  FileJob job;
  job.gateway = gateway_;
  job.client = client_;

  const std::optional<Recording> recording = co_await recordings->getRecordingById(recordingId);
  if (!recording) throw FileSttError(l10n::tr().recordingNotFound(QString::number(recordingId)));
  if (recording->audioPath().isEmpty()) throw FileSttError(l10n::tr().noAudioToTranscribe());
  const QString path = co_await AudioPathService::resolvePath(recording->audioPath());
  if (!QFileInfo(path).isFile()) throw FileSttError(l10n::tr().audioFileNotFound(path));

  job.session = co_await job.gateway->chatGptSession();
  co_await setStatus(recordings, recordingId, QStringLiteral("processing"));

  // Holds the error until after the handler, because the status update that follows it has to be
  // awaited and a catch block cannot do that.
  std::exception_ptr failure;
  int written = 0;
  try {
    job.speechCode = TranscriptionSettings::load(*preferences);
    job.maxChars = TranscriptionSettings::loadMaxChars(*preferences);
    job.language = TranscriptionSettings::toWhisperLanguage(job.speechCode);
    const std::optional<QString> course = co_await courseNameIn(database, recordingId);
    job.subject = _subjectHint(course, recording->title());
    // Converts seconds to milliseconds, so 90 becomes 90000; a length below one second counts as
    // unknown.
    job.totalMs = recording->durationSec() < 1 ? 0 : recording->durationSec() * 1000;

    const HttpWhisperResult result = co_await transcribeFile(job, path);
    const QList<TranscriptPiece> pieces = _toPieces(result);
    // Thrown before the transaction, so an answer without text leaves the old transcript in place.
    if (pieces.isEmpty()) throw FileSttError(l10n::tr().chatgptNoText());

    std::vector<TranscriptSegmentsCompanion> rows;
    rows.reserve(pieces.size());
    // The backend's answer gives neither speaker, translation nor confidence here, so each row
    // gets fixed placeholders for them.
    for (const TranscriptPiece& piece : pieces) {
      TranscriptSegmentsCompanion::InsertOptions options;
      options.speakerName = QStringLiteral("Unknown");
      options.endMs = piece.endMs;
      options.translatedText = QString();
      options.confidence = 0.0;
      rows.push_back(TranscriptSegmentsCompanion::insert(recordingId, piece.startMs, piece.text, options));
    }
    // The old transcript goes only together with the new one arriving: one transaction for both.
    const std::function<QCoro::Task<void>(AppDatabase&)> replace = [&rows,
                                                                    recordingId](AppDatabase& tx) -> QCoro::Task<void> {
      const TranscriptSegmentsTable& segments = tx.transcriptSegments();
      // Both the delete and the insert go through `tx`; if the insert throws, the deletion is not
      // kept either.
      co_await segments.deleteWhere(segments.recordingId.equals(recordingId));
      // A repository over the transaction's view (not owned), so the batch runs inside the transaction.
      const TranscriptRepository inTransaction(std::shared_ptr<AppDatabase>(std::shared_ptr<AppDatabase>(), &tx));
      co_await inTransaction.batchInsertSegments(rows);
    };
    // `replace` and `rows` are named locals that live past this await. The lambda is a coroutine
    // that reads its captures from the closure, so a temporary closure must not take its place.
    co_await database->transaction(replace);
    // Written after the transaction has ended, so "completed" does not show before the new rows
    // are stored.
    co_await setStatus(recordings, recordingId, QStringLiteral("completed"));
    written = static_cast<int>(pieces.size());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // Takes the row out of "processing", which would otherwise stay after the work has ended.
      co_await setStatus(recordings, recordingId, QStringLiteral("uploaded"));
    } catch (...) {
      // The failure that ended the transcription is the one to report.
    }
    std::rethrow_exception(failure);
  }
  co_return written;
}

// Hands over a shared pointer to the database, so the lookup does not depend on the service
// staying alive.
QCoro::Task<std::optional<QString>> FileSttService::_courseName(qint64 recordingId) const {
  return courseNameIn(database_, recordingId);
}

// Joins course and title for the prompt: "Physics" and "Week 3" give "Physics（Week 3）". A blank
// title, or one equal to the course, gives just "Physics"; a title without a course stands alone;
// two blanks give none.
std::optional<QString> FileSttService::_subjectHint(const std::optional<QString>& courseName, const QString& title) {
  const QString course = trimText(courseName.value_or(QString()));
  const QString trimmedTitle = trimText(title);
  if (!trimmedTitle.isEmpty() && trimmedTitle != course) {
    if (course.isEmpty()) return trimmedTitle;
    return course + QStringLiteral("（") + trimmedTitle + QStringLiteral("）");
  }
  if (!course.isEmpty()) return course;
  return std::nullopt;
}

// Maps segments one to one in their order, so a result without segments becomes the empty list
// that transcribeRecording() reports as "no text".
QList<TranscriptPiece> FileSttService::_toPieces(const HttpWhisperResult& result) {
  QList<TranscriptPiece> pieces;
  pieces.reserve(result.segments.size());
  for (const HttpWhisperSegment& segment : result.segments) {
    pieces.append(TranscriptPiece{segment.text, segment.startMs, segment.endMs});
  }
  return pieces;
}

// The ChatGPT host is read from the settings when the service is built, and the client keeps that
// host from then on.
const rx::Provider<std::shared_ptr<FileSttService>> fileSttServiceProvider(
    "fileSttServiceProvider", [](rx::Ref& ref) {
      const std::shared_ptr<PreferenceStore> preferences = ref.watch(preferenceStoreProvider);
      auto client = std::make_shared<ChatGptTranscribeClient>(nullptr, AiApiHosts::load(*preferences).chatGpt);
      return std::make_shared<FileSttService>(ref.watch(databaseProvider), ref.watch(aiGatewayProvider),
                                              ref.watch(recordingRepositoryProvider),
                                              ref.watch(transcriptRepositoryProvider), preferences, std::move(client));
    });
