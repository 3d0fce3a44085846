#pragma once

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/database_providers.h"
#include "data/repositories/recording_repository.h"
#include "data/repositories/transcript_repository.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "services/ai/ai_api_hosts.h"
#include "services/ai/ai_gateway.h"
#include "services/speech/cloud/chatgpt_transcribe_client.h"
#include "services/speech/cloud/http_whisper_result.h"
#include "services/speech/transcript_piece.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Transcribes one stored recording again, as a whole, through the ChatGPT transcription backend with the
// user's ChatGPT sign-in, and replaces the recording's transcript with the result.
//
// The recording is cut into 60-second chunks in a private temporary folder (a file that is not the app's
// own WAV goes whole); each chunk is sent with a prompt holding the tail of the previous chunk's text and
// the course, and its text is cut into sentences timed by their share of the chunk. The old segments are
// replaced in one transaction only when some text came back, so a failure never loses a transcript.
// Keeps no state between calls; a running call holds what it uses, so the service may go away meanwhile.
class FileSttService {
 public:
  FileSttService(std::shared_ptr<AppDatabase> database, std::shared_ptr<AiGateway> gateway,
                 std::shared_ptr<RecordingRepository> recordings, std::shared_ptr<TranscriptRepository> transcripts,
                 std::shared_ptr<const PreferenceStore> preferences, std::shared_ptr<ChatGptTranscribeClient> client);

  // The number of transcript segments written. The recording's status is "processing" while it runs,
  // then "completed", or "uploaded" after any failure that came after the session was obtained.
  // Failures are exceptions whose text is ready to show: FileSttError (no recording, no audio, no file,
  // a file too large, no connection, no text), ChatGptTranscribeException (the backend's refusal; a 401
  // after one forced refresh of the session), and the gateway's own failures of the session.
  QCoro::Task<int> transcribeRecording(qint64 recordingId);

  // The trimmed name of the recording's course; none without one, when blank, or when the lookup fails.
  QCoro::Task<std::optional<QString>> _courseName(qint64 recordingId) const;

  // The subject line of the prompt: "course（title）" when both are given and differ, else the one given.
  static std::optional<QString> _subjectHint(const std::optional<QString>& courseName, const QString& title);

  // One piece per segment of the result, in order.
  static QList<TranscriptPiece> _toPieces(const HttpWhisperResult& result);

 private:
  std::shared_ptr<AppDatabase> database_;
  std::shared_ptr<AiGateway> gateway_;
  std::shared_ptr<RecordingRepository> recordings_;
  std::shared_ptr<TranscriptRepository> transcripts_;
  std::shared_ptr<const PreferenceStore> preferences_;
  std::shared_ptr<ChatGptTranscribeClient> client_;
};

// The process's whole-recording transcription; the backend's address is the stored ChatGPT host setting.
extern const rx::Provider<std::shared_ptr<FileSttService>> fileSttServiceProvider;
