#pragma once

#include <QLatin1String>

// Preference keys of the three consent flags. A flag counts as given only when its key holds the
// boolean true; a missing key is not given.
namespace consent_keys {

// Asked before starting to record a class.
inline constexpr QLatin1String kClassroomRecording("consent_classroom_recording");
// Asked before any transcript text is sent to a language model.
inline constexpr QLatin1String kLlmTranscript("consent_llm_transcript");
// Asked before a recording's audio is uploaded for cloud transcription.
inline constexpr QLatin1String kCloudSttAudio("consent_cloud_stt_audio");

}  // namespace consent_keys
