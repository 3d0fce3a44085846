#pragma once

#include "core/app_error.h"

// Writes a recording's transcript as plain text or as SRT subtitles into the data root's "exports"
// folder ("recording_<id>.txt" / ".srt", overwritten when present), and hands exported files and copies
// of a recording's audio to the share port. The shown speaker of each segment comes from the labeller
// given at construction (the localized form of the stored label).

#include "data/repositories/transcript_repository.h"
#include "platform/share/share_port.h"

#include <QCoroTask>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A file handed to the share port: where it lies and what the port made of it.
struct SharedFile {
  QString path;
  ShareResult result = ShareResult::unavailable;
};

// Sharing cannot start as asked (the audio file is missing). The message is ready to show.
class ExportStateError : public AppError {
 public:
  explicit ExportStateError(const QString& message) : AppError(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

class ExportService {
 public:
  // The shown form of a stored speaker label.
  using SpeakerText = std::function<QString(const QString& storedLabel)>;

  ExportService(std::shared_ptr<TranscriptRepository> transcripts, SpeakerText speakerText,
                std::shared_ptr<SharePort> share);

  // The absolute path of the written file. File-system failures reach the caller.
  QCoro::Task<QString> exportAsText(qint64 recordingId);
  QCoro::Task<QString> exportAsSrt(qint64 recordingId);

  // Hands the file to the share port, without type or subject.
  QCoro::Task<ShareResult> shareExportedFile(QString path, std::optional<QRectF> anchor);
  // Copies the audio file to "exports" as "recording_<id>" + its extension (".m4a" without one) and hands
  // the copy to the share port with its type and the subject "recording_<id>". A missing file fails with
  // ExportStateError (`audioToShareNotFound`).
  QCoro::Task<SharedFile> shareAudioFile(QString audioPath, qint64 recordingId, std::optional<QRectF> anchor);

  // The MIME type of a shared audio copy by its lower-cased extension.
  static QString audioShareType(const QString& path);

  // The text export of segments in their order: "speaker: text", a "[Translation] ..." line when there
  // is a translation, and an empty line.
  static QString textOf(const std::vector<TranscriptSegment>& segments, const SpeakerText& speakerText);
  // The SRT export: numbered cues; an end not after the start becomes start + 3 s; no translations.
  static QString srtOf(const std::vector<TranscriptSegment>& segments, const SpeakerText& speakerText);
  // HH:MM:SS,mmm; the hours have at least two digits and never wrap.
  static QString srtTime(qint64 ms);

 private:
  QCoro::Task<QString> write(qint64 recordingId, QString extension, QString content);

  std::shared_ptr<TranscriptRepository> transcripts_;
  SpeakerText speakerText_;
  std::shared_ptr<SharePort> share_;
};
