#pragma once

#include "services/speech/signal_stream.h"
#include "services/speech/speech_provider.h"
#include "services/speech/stt_audio_window.h"

#include <QString>
#include <QStringList>

// A speech provider that transcribes windows of the recording on a server instead of the PCM stream:
// the capture cuts the audio into window files and hands them over, and the lecture's vocabulary goes
// along as a prompt.
class CloudSpeechProvider : public SpeechProvider {
 public:
  // Takes the capture's windows from now on (`RecordingService::sttWindow`).
  virtual void attachChunks(const SignalStream<SttAudioWindow>& windows) = 0;
  // The course name and terms of the lecture, to steer the recogniser's spelling.
  virtual void setLecturePrompt(QString courseName, QStringList terms) = 0;
};
