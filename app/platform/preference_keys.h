#pragma once

// Every key the application stores under, declared once. Preference keys name values in the
// preference store; the secure-store keys name secrets in the system keyring. A key is never reused
// for another value: a stored value outlives the version that wrote it.

#include <array>
#include <string_view>

namespace preference_keys {

// Languages (LocalePrefs): one language tag each; an unset tag has no key.
inline constexpr char kAppLocale[] = "app_locale";
inline constexpr char kSttLanguage[] = "stt_lang_pref";
inline constexpr char kAiOutputLanguage[] = "ai_output_lang_pref";

// Transcription (TranscriptionSettings).
inline constexpr char kSttEngine[] = "transcription_stt_engine";
inline constexpr char kWhisperModel[] = "transcription_whisper_model";
inline constexpr char kDownloadedWhisperModels[] = "transcription_downloaded_whisper_models";
inline constexpr char kWhisperHttpBaseUrl[] = "transcription_whisper_http_base_url";
inline constexpr char kTranscriptMaxChars[] = "transcription_max_chars";

// Download addresses of the on-device models (LiveSttModelSources), one text value each.
inline constexpr char kLiveSttWhisperBaseUrl[] = "live_stt_whisper_base_url";
inline constexpr char kLiveSttSenseVoiceUrl[] = "live_stt_sense_voice_url";
inline constexpr char kLiveSttVadUrl[] = "live_stt_vad_url";
// The addresses of those settings whose files the recogniser refused (live_stt_refusals), a list of
// texts, one per engine: a recording's start does not download them again.
inline constexpr char kLiveSttRefusedAddresses[] = "live_stt_refused_addresses";
// In a model root every account of the computer shares: the path of this account's own folder of model
// copies there (live_stt_own_folder), chosen at its first use with a random part in its name.
inline constexpr char kLiveSttOwnModelFolder[] = "live_stt_own_model_folder";
// Download address of the CAM++ speaker model file (SpeakerModelFile), a text value.
inline constexpr char kSpeakerModelUrl[] = "speaker_model_url";

// The language-model choice (AiSettingsStore): the vendor's member name, the model verbatim, and the
// trimmed base URL of an OpenAI-compatible server (absent when blank).
inline constexpr char kAiVendor[] = "ai_vendor";
inline constexpr char kAiModel[] = "ai_model";
inline constexpr char kAiCompatBaseUrl[] = "ai_compat_base_url";

// Addresses of the language-model services (AiApiHosts), one text value each.
inline constexpr char kAiOpenAiHost[] = "ai_openai_host";
inline constexpr char kAiAnthropicHost[] = "ai_anthropic_host";
inline constexpr char kAiGeminiHost[] = "ai_gemini_host";
inline constexpr char kAiChatGptHost[] = "ai_chatgpt_host";

// Consent flags (ConsentStore): given only when the key holds the boolean true.
inline constexpr char kConsentClassroomRecording[] = "consent_classroom_recording";
inline constexpr char kConsentLlmTranscript[] = "consent_llm_transcript";
inline constexpr char kConsentCloudSttAudio[] = "consent_cloud_stt_audio";

// Member account: the full address of the account service's endpoint (AccountEndpoint) and the last
// e-mail address that signed in (AccountStorage).
inline constexpr char kAccountServiceUrl[] = "account_service_url";
inline constexpr char kAccountLastEmail[] = "account_last_email";

// The ChatGPT sign-in (ChatGptOAuthSettings), one text value each: the sign-in server's address, the
// names of the token claims that carry the account and the profile, and the client identifier.
inline constexpr char kChatGptSignInServerUrl[] = "chatgpt_sign_in_server_url";
inline constexpr char kChatGptAuthClaim[] = "chatgpt_auth_claim";
inline constexpr char kChatGptProfileClaim[] = "chatgpt_profile_claim";
inline constexpr char kChatGptClientId[] = "chatgpt_client_id";

// The host of the ChatGPT web page that the assistant hand-off opens (ChatGptAssistant): a bare host
// name; anything else gives the default.
inline constexpr char kChatGptWebHost[] = "chatgpt_web_host";

// The addresses of the privacy policy and of the terms of use that the account page opens, one text
// value each (the https defaults are in features/account/presentation/legal_links.h).
inline constexpr char kPrivacyPolicyUrl[] = "privacy_policy_url";
inline constexpr char kTermsOfUseUrl[] = "terms_of_use_url";

// The workflow guide of a lecture (LectureWorkflowStore): booleans under the prefix followed by the
// recording id and "_whisper" (the whole-recording transcription is done) or "_whisper_skip" (skipped).
inline constexpr char kLectureWorkflowPrefix[] = "lecture_workflow_";

// Copies of AI secrets that older versions kept in the preference store; removed on every write
// (AiSettingsStore). The API key's key is the prefix followed by the vendor's name.
inline constexpr char kLegacyAiApiKeyPrefix[] = "ai_api_key_prefs_";
inline constexpr char kLegacyChatGptSession[] = "ai_chatgpt_session_prefs";

// Every fixed key and prefix above, for the check that no two collide.
inline constexpr std::array<std::string_view, 36> kAll = {
    kAppLocale, kSttLanguage, kAiOutputLanguage, kSttEngine, kWhisperModel, kDownloadedWhisperModels,
    kWhisperHttpBaseUrl, kTranscriptMaxChars, kLiveSttWhisperBaseUrl, kLiveSttSenseVoiceUrl, kLiveSttVadUrl,
    kLiveSttRefusedAddresses, kLiveSttOwnModelFolder,
    kSpeakerModelUrl, kAiVendor, kAiModel, kAiCompatBaseUrl, kAiOpenAiHost, kAiAnthropicHost, kAiGeminiHost,
    kAiChatGptHost,
    kConsentClassroomRecording, kConsentLlmTranscript, kConsentCloudSttAudio, kAccountServiceUrl, kAccountLastEmail,
    kChatGptSignInServerUrl, kChatGptAuthClaim, kChatGptProfileClaim, kChatGptClientId, kChatGptWebHost,
    kPrivacyPolicyUrl, kTermsOfUseUrl,
    kLectureWorkflowPrefix, kLegacyAiApiKeyPrefix, kLegacyChatGptSession};

// The keys of kAll that begin a family of keys (a name or an id follows them).
inline constexpr std::array<std::string_view, 2> kPrefixes = {kLectureWorkflowPrefix, kLegacyAiApiKeyPrefix};

}  // namespace preference_keys

namespace secure_store_keys {

// AI secrets (AiSettingsStore). The API key's key is the prefix followed by the vendor's name.
inline constexpr char kAiApiKeyPrefix[] = "ai_api_key_";
inline constexpr char kChatGptSession[] = "ai_chatgpt_session";

// Member account (AccountStorage): the bearer token, the cached member record as JSON text and this
// computer's device id.
inline constexpr char kAccountToken[] = "account_token";
inline constexpr char kAccountUser[] = "account_user";
inline constexpr char kAccountDeviceId[] = "account_device_id";

}  // namespace secure_store_keys

namespace preference_keys::detail {

// True when no key equals another and no key starts with one of the prefixes (which would make a key of
// the prefix's family read another setting).
template <std::size_t N, std::size_t P>
constexpr bool allDistinct(const std::array<std::string_view, N>& keys,
                           const std::array<std::string_view, P>& prefixes) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = 0; j < N; ++j) {
      if (i == j) continue;
      if (keys[i] == keys[j]) return false;
      for (const std::string_view prefix : prefixes) {
        if (keys[j] == prefix && keys[i].starts_with(prefix)) return false;
      }
    }
  }
  return true;
}
static_assert(allDistinct(kAll, kPrefixes), "two settings share a preference key");

}  // namespace preference_keys::detail
