#pragma once

#include "platform/preference_keys.h"
#include "services/speech/stt_engine.h"
#include "services/speech/whisper_model.h"

#include <QList>
#include <QString>

#include <set>

class PreferenceStore;

// The user's transcription choices in the preference store: the engine, the Whisper model and the models
// downloaded, the address of a self-hosted Whisper server and the maximum characters per transcript
// piece; and the speech-recognition language derived from the language preferences.
//
// The preference store answers at once, so every operation returns its result directly. Unknown or
// stale stored values never fail (they read as the defaults); a failure of the store itself reaches the
// caller as PreferenceStoreError.
class TranscriptionSettings {
 public:
  // The choices are stored under the "transcription_..." keys of platform/preference_keys.h.

  // The self-hosted Whisper server's address when none is stored: a server on this computer.
  static constexpr auto kDefaultWhisperHttpBaseUrl = "http://127.0.0.1:8080";
  static constexpr int kDefaultMaxChars = 120;
  // The only maximum lengths read back from the store.
  static constexpr int kMaxCharsChoices[] = {80, 120, 200};

  // The engines this platform runs: the on-device recogniser alone.
  static QList<SttEngine> enginesOfThisPlatform();

  // The speech code (AppLanguage::sttCode, e.g. "zh-TW", "pt-BR") of the stored speech language, or of
  // the interface language when the stored tag names no language.
  static QString load(const PreferenceStore& store);

  // The language given to Whisper-style recognisers for a speech code: trimmed and lower-cased; "auto"
  // stays "auto", any Chinese code is "zh", any English code "en", any other the part before the first
  // "-" or "_".
  static QString toWhisperLanguage(const QString& code);

  // The stored engine when this platform runs it, else onDevice.
  static SttEngine loadEngine(const PreferenceStore& store);
  static void saveEngine(PreferenceStore& store, SttEngine engine);

  static WhisperModel loadWhisperModel(const PreferenceStore& store);
  static void saveWhisperModel(PreferenceStore& store, WhisperModel model);

  // Each stored name read as a model, so an unknown name counts as base.
  static std::set<WhisperModel> loadDownloadedWhisperModels(const PreferenceStore& store);
  // Appends the model's name to the stored list unless it is there already.
  static void markWhisperModelDownloaded(PreferenceStore& store, WhisperModel model);

  // The stored address without surrounding white space; the default when none or a blank one is stored.
  static QString loadWhisperHttpBaseUrl(const PreferenceStore& store);
  // Stores the trimmed address as it is (no check); a blank address removes the stored one.
  static void saveWhisperHttpBaseUrl(PreferenceStore& store, const QString& address);

  // The stored limit when it is 80, 120 or 200, else 120.
  static int loadMaxChars(const PreferenceStore& store);
  // Stores the value as given; loadMaxChars reads only the accepted choices back.
  static void saveMaxChars(PreferenceStore& store, int value);

  // "120 chars" in the interface language.
  static QString maxCharsLabel(int value);
};
