#pragma once

// Writes a recording's transcript as plain text or as SRT subtitles into the data root's "exports"
// folder ("recording_<id>.txt" / ".srt", overwritten when present). The shown speaker of each segment
// comes from the labeller given at construction (the localized form of the stored label).

#include "data/repositories/transcript_repository.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ExportService {
 public:
  // The shown form of a stored speaker label.
  using SpeakerText = std::function<QString(const QString& storedLabel)>;

  ExportService(std::shared_ptr<TranscriptRepository> transcripts, SpeakerText speakerText);

  // The absolute path of the written file. File-system failures reach the caller.
  QCoro::Task<QString> exportAsText(qint64 recordingId);
  QCoro::Task<QString> exportAsSrt(qint64 recordingId);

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
};
