/*
 * Turns a recording's segments into text or subtitles and places files in the exports folder. An
 * export loads the segments, formats them with a static function that touches no files, and passes
 * the string to write, which saves it on a background thread and gives back the path. Sharing
 * audio copies the recording into the same folder first and hands over the copy, not the original.
 * File names depend only on the recording id and the extension, so repeating an export replaces
 * the earlier file.
 */
#include "services/export/export_service.h"

#include "core/background_call.h"
#include "l10n/l10n.h"
#include "services/storage/app_data_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

// The width is a minimum, not a limit: 7 becomes "07" and 123 stays "123".
QString twoDigitField(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

ExportService::ExportService(std::shared_ptr<TranscriptRepository> transcripts, SpeakerText speakerText,
                             std::shared_ptr<SharePort> share)
    : transcripts_(std::move(transcripts)), speakerText_(std::move(speakerText)), share_(std::move(share)) {}

// Each field is what the next larger unit leaves over, divided by the field's own unit: 3,725,042
// ms gives 1 h, 2 min, 5 s and 42 ms, so "01:02:05,042". Expects zero or more, since C++
// remainders keep a minus sign.
QString ExportService::srtTime(qint64 ms) {
  const qint64 hours = ms / 3'600'000;
  const qint64 minutes = (ms % 3'600'000) / 60'000;
  const qint64 seconds = (ms % 60'000) / 1000;
  const qint64 millis = ms % 1000;
  return twoDigitField(hours) + QLatin1Char(':') + twoDigitField(minutes) + QLatin1Char(':') + twoDigitField(seconds) +
         QLatin1Char(',') + QStringLiteral("%1").arg(millis, 3, 10, QLatin1Char('0'));
}

QString ExportService::textOf(const std::vector<TranscriptSegment>& segments, const SpeakerText& speakerText) {
  QString text;
  const QString tag = l10n::tr().translationTag();
  for (const TranscriptSegment& segment : segments) {
    text += speakerText(segment.speakerName()) + QStringLiteral(": ") + segment.originalText() + QLatin1Char('\n');
    if (!segment.translatedText().isEmpty()) {
      text += QLatin1Char('[') + tag + QStringLiteral("] ") + segment.translatedText() + QLatin1Char('\n');
    }
    text += QLatin1Char('\n');
  }
  return text;
}

QString ExportService::srtOf(const std::vector<TranscriptSegment>& segments, const SpeakerText& speakerText) {
  QString text;
  int number = 1;
  for (const TranscriptSegment& segment : segments) {
    const qint64 start = segment.startMs();
    // With a start of 5000, an end of 5000 or 4000 becomes 8000, while an end of 5001 is kept.
    const qint64 end = segment.endMs() > start ? segment.endMs() : start + 3000;
    text += QString::number(number++) + QLatin1Char('\n');
    text += srtTime(start) + QStringLiteral(" --> ") + srtTime(end) + QLatin1Char('\n');
    text += speakerText(segment.speakerName()) + QStringLiteral(": ") + segment.originalText() + QLatin1Char('\n');
    // The empty line ends the cue in SRT; without it a player would take the next number and times
    // as more text of this one.
    text += QLatin1Char('\n');
  }
  return text;
}

QCoro::Task<QString> ExportService::exportAsText(qint64 recordingId) {
  const std::vector<TranscriptSegment> segments = co_await transcripts_->getSegmentsByRecording(recordingId);
  // The labeller is a member read after the suspension, so the service must outlive the running
  // task.
  co_return co_await write(recordingId, QStringLiteral("txt"), textOf(segments, speakerText_));
}

QCoro::Task<QString> ExportService::exportAsSrt(qint64 recordingId) {
  const std::vector<TranscriptSegment> segments = co_await transcripts_->getSegmentsByRecording(recordingId);
  co_return co_await write(recordingId, QStringLiteral("srt"), srtOf(segments, speakerText_));
}

QCoro::Task<QString> ExportService::write(qint64 recordingId, QString extension, QString content) {
  const QString root = co_await AppDataDir::path();
  const QString folder = root + QStringLiteral("/exports");
  const QString path = folder + QStringLiteral("/recording_") + QString::number(recordingId) + QLatin1Char('.') + extension;
  // The job owns copies of its paths and the encoded bytes, so the worker thread shares no strings
  // with this coroutine.
  auto job = [folder, path, bytes = content.toUtf8()] {
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an earlier one intact.
    QSaveFile out(path);
    // The steps run in order and stop at the first failure; a short write counts as one, and then
    // commit is not reached.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      throw std::runtime_error("cannot write " + path.toStdString() + ": " + out.errorString().toStdString());
    }
  };
  co_await background::run(std::move(job));
  co_return path;
}

QString ExportService::audioShareType(const QString& path) {
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String("caf")) return QStringLiteral("audio/x-caf");
  if (extension == QLatin1String("m4a")) return QStringLiteral("audio/mp4");
  if (extension == QLatin1String("mp3")) return QStringLiteral("audio/mpeg");
  if (extension == QLatin1String("wav")) return QStringLiteral("audio/wav");
  if (extension == QLatin1String("aac")) return QStringLiteral("audio/aac");
  return QStringLiteral("audio/*");
}

QCoro::Task<ShareResult> ExportService::shareExportedFile(QString path, std::optional<QRectF> anchor) {
  QStringList files{path};
  co_return co_await share_->shareFiles(std::move(files), std::nullopt, std::nullopt, anchor);
}

QCoro::Task<SharedFile> ExportService::shareAudioFile(QString audioPath, qint64 recordingId,
                                                       std::optional<QRectF> anchor) {
  // Checked before any folder is made or thread used, so a missing recording gives the message for
  // the user rather than a copy error.
  if (!QFileInfo(audioPath).isFile()) throw ExportStateError(l10n::tr().audioToShareNotFound());
  const QString root = co_await AppDataDir::path();
  const QString folder = root + QStringLiteral("/exports");
  const QString suffix = QFileInfo(audioPath).suffix();
  const QString name = QStringLiteral("recording_") + QString::number(recordingId);
  // The extension keeps its case: "take.WAV" with id 7 becomes "recording_7.WAV", and
  // audioShareType lower-cases it when choosing the type.
  const QString copy = folder + QLatin1Char('/') + name +
                       (suffix.isEmpty() ? QStringLiteral(".m4a") : QLatin1Char('.') + suffix);
  // Recordings run to hundreds of megabytes: the copy is made on the thread pool.
  auto job = [audioPath, folder, copy] {
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
    // When the audio already is the exports copy, the removal below would delete the recording
    // itself. Canonical paths also catch links and ".." parts; a copy that does not exist yet has
    // an empty canonical path and so differs from an existing source.
    if (QFileInfo(audioPath).canonicalFilePath() == QFileInfo(copy).canonicalFilePath()) return;
    // QFile::copy refuses to overwrite, so an older copy has to go first. The result is ignored
    // because having nothing to remove is normal; a file that could not be removed makes the copy
    // below fail.
    QFile::remove(copy);
    QFile source(audioPath);
    if (!source.copy(copy)) {
      throw std::runtime_error("cannot copy " + audioPath.toStdString() + ": " + source.errorString().toStdString());
    }
  };
  co_await background::run(std::move(job));
  QStringList files{copy};
  // Taken from the copy's name, so a recording without an extension, copied as ".m4a", is shared
  // as "audio/mp4".
  const QString type = audioShareType(copy);
  const ShareResult result = co_await share_->shareFiles(std::move(files), type, name, anchor);
  co_return SharedFile{copy, result};
}
