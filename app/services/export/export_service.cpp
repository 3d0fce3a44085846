#include "services/export/export_service.h"

#include "core/background_call.h"
#include "l10n/l10n.h"
#include "services/storage/app_data_dir.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace {

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

ExportService::ExportService(std::shared_ptr<TranscriptRepository> transcripts, SpeakerText speakerText)
    : transcripts_(std::move(transcripts)), speakerText_(std::move(speakerText)) {}

QString ExportService::srtTime(qint64 ms) {
  const qint64 hours = ms / 3'600'000;
  const qint64 minutes = (ms % 3'600'000) / 60'000;
  const qint64 seconds = (ms % 60'000) / 1000;
  const qint64 millis = ms % 1000;
  return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds) +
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
    const qint64 end = segment.endMs() > start ? segment.endMs() : start + 3000;
    text += QString::number(number++) + QLatin1Char('\n');
    text += srtTime(start) + QStringLiteral(" --> ") + srtTime(end) + QLatin1Char('\n');
    text += speakerText(segment.speakerName()) + QStringLiteral(": ") + segment.originalText() + QLatin1Char('\n');
    text += QLatin1Char('\n');
  }
  return text;
}

QCoro::Task<QString> ExportService::exportAsText(qint64 recordingId) {
  const std::vector<TranscriptSegment> segments = co_await transcripts_->getSegmentsByRecording(recordingId);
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
  auto job = [folder, path, bytes = content.toUtf8()] {
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      throw std::runtime_error("cannot write " + path.toStdString() + ": " + out.errorString().toStdString());
    }
  };
  co_await background::run(std::move(job));
  co_return path;
}
