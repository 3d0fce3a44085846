// The transcription settings over the preference store, the engine labels and the Whisper model download
// this platform refuses.

#include "services/speech/transcription_settings.h"
#include "core/language/current_locales.h"
#include "platform/preference_store.h"
#include "services/speech/models/advanced_stt.h"

#include "support/await.h"
#include "support/env_guard.h"
#include "support/in_memory_preference_store.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using test_support::awaitTask;
using test_support::InMemoryPreferenceStore;

// Sets the interface language for one test and unsets it afterwards.
class InterfaceLanguageGuard {
 public:
  explicit InterfaceLanguageGuard(const AppLocale& locale) { setCurrentAppLocale(locale); }
  // Resets to no language at all, not to the one found at construction, so an inner guard would
  // not restore an outer one.
  ~InterfaceLanguageGuard() { setCurrentAppLocale(std::nullopt); }
};

// GoogleTest builds a new fixture object for each test, so every test starts with an empty store.
class TranscriptionSettingsTest : public ::testing::Test {
 protected:
  InMemoryPreferenceStore store;
};

TEST(TranscriptionSettingsWhisperLanguage, ReducesASpeechCodeToTheRecognisersLanguage) {
  // Each code is trimmed, lowercased and cut at the first hyphen or underscore: " zh-TW " gives
  // zh, "EN_us" gives en, "de-" gives de. "auto" follows the same path, so "auto-detect" gives
  // auto, and an empty code stays empty.
  const struct {
    const char* code;
    const char* language;
  } cases[] = {
      {" zh-TW ", "zh"}, {"zh-CN", "zh"},   {"zh_Hant_TW", "zh"}, {"EN_us", "en"}, {"en", "en"},
      {"pt-BR", "pt"},   {"ja", "ja"},      {"sr_Latn-RS", "sr"}, {"de-", "de"},   {"auto", "auto"},
      {" AUTO\t", "auto"}, {"auto-detect", "auto"}, {"", ""},
  };
  for (const auto& c : cases) {
    // The quotes in the message make leading and trailing blanks of a failing code visible.
    EXPECT_EQ(TranscriptionSettings::toWhisperLanguage(QString::fromUtf8(c.code)), QString::fromUtf8(c.language))
        << '"' << c.code << '"';
  }
}

TEST_F(TranscriptionSettingsTest, EveryStoredEngineReadsAsTheOnDeviceEngine) {
  EXPECT_EQ(TranscriptionSettings::loadEngine(store), SttEngine::onDevice);  // nothing stored
  // "x" is no known id. SttEngineX::fromId turns such ids into appleAnalyzer, but loadEngine must
  // still answer onDevice.
  for (const char* id : {"onDevice", "whisper", "whisperCloud", "whisperHttp", "whisperLargeV3", "appleAnalyzer", "x"}) {
    store.setString(preference_keys::kSttEngine, QString::fromLatin1(id));
    EXPECT_EQ(TranscriptionSettings::loadEngine(store), SttEngine::onDevice) << id;
  }
  // A value of the wrong type under the key counts like any other and must not throw.
  store.setBool(preference_keys::kSttEngine, true);
  EXPECT_EQ(TranscriptionSettings::loadEngine(store), SttEngine::onDevice);
}

TEST_F(TranscriptionSettingsTest, SavedEngineIsStoredByIdEvenWhenItReadsBackAsOnDevice) {
  TranscriptionSettings::saveEngine(store, SttEngine::whisper);
  // The raw string is read here because loadEngine answers onDevice for either engine and could
  // not show what was saved.
  EXPECT_EQ(store.getString(preference_keys::kSttEngine), std::optional<QString>("whisper"));
  EXPECT_EQ(TranscriptionSettings::loadEngine(store), SttEngine::onDevice);
  TranscriptionSettings::saveEngine(store, SttEngine::whisperCloud);
  EXPECT_EQ(store.getString(preference_keys::kSttEngine), std::optional<QString>("whisperCloud"));
}

TEST_F(TranscriptionSettingsTest, WhisperModelReadsStoredIdsWithFallBackToBase) {
  EXPECT_EQ(TranscriptionSettings::loadWhisperModel(store), WhisperModel::base);
  // Stored ids get the same leniency as WhisperModelX::fromId: the prefix is dropped and case is
  // ignored.
  store.setString(preference_keys::kWhisperModel, "openai_whisper-Medium");
  EXPECT_EQ(TranscriptionSettings::loadWhisperModel(store), WhisperModel::medium);
  store.setString(preference_keys::kWhisperModel, "large");
  EXPECT_EQ(TranscriptionSettings::loadWhisperModel(store), WhisperModel::base);

  TranscriptionSettings::saveWhisperModel(store, WhisperModel::small);
  // Saving writes the bare name, without the prefix that loading accepts.
  EXPECT_EQ(store.getString(preference_keys::kWhisperModel), std::optional<QString>("small"));
  EXPECT_EQ(TranscriptionSettings::loadWhisperModel(store), WhisperModel::small);
}

TEST_F(TranscriptionSettingsTest, DownloadedModelsAreAppendedOnceByName) {
  EXPECT_TRUE(TranscriptionSettings::loadDownloadedWhisperModels(store).empty());

  TranscriptionSettings::markWhisperModelDownloaded(store, WhisperModel::medium);
  EXPECT_EQ(store.getStringList(preference_keys::kDownloadedWhisperModels),
            std::optional<QStringList>(QStringList{"medium"}));

  // An unknown name counts as base when read, but is not the name "base": marking base appends it.
  store.setStringList(preference_keys::kDownloadedWhisperModels, {"small", "large"});
  // "large" reads as base, so the two stored names give small and base. The result is a set, so
  // names that read as the same model would collapse into one.
  EXPECT_EQ(TranscriptionSettings::loadDownloadedWhisperModels(store),
            (std::set<WhisperModel>{WhisperModel::small, WhisperModel::base}));
  TranscriptionSettings::markWhisperModelDownloaded(store, WhisperModel::small);
  // Duplicates are looked for among the stored names, not the models read from them. "base" is
  // therefore appended although the loaded set already holds base; the second call then finds the
  // name and adds nothing.
  TranscriptionSettings::markWhisperModelDownloaded(store, WhisperModel::base);
  TranscriptionSettings::markWhisperModelDownloaded(store, WhisperModel::base);
  // The unknown "large" and the order of the list survive marking; new names go to the end.
  EXPECT_EQ(store.getStringList(preference_keys::kDownloadedWhisperModels),
            std::optional<QStringList>(QStringList{"small", "large", "base"}));
}

TEST_F(TranscriptionSettingsTest, WhisperServerAddressIsTrimmedAndBlankMeansTheDefault) {
  const QString fallback = QString::fromLatin1(TranscriptionSettings::kDefaultWhisperHttpBaseUrl);
  EXPECT_EQ(TranscriptionSettings::loadWhisperHttpBaseUrl(store), fallback);
  // Only whitespace is stored: trimming leaves nothing, and nothing means the default.
  store.setString(preference_keys::kWhisperHttpBaseUrl, " \t\n");
  EXPECT_EQ(TranscriptionSettings::loadWhisperHttpBaseUrl(store), fallback);
  // Written straight to the store with blanks around it, to show that loading trims by itself and
  // does not rely on saving having done so.
  store.setString(preference_keys::kWhisperHttpBaseUrl, "  http://192.168.1.20:9000 ");
  EXPECT_EQ(TranscriptionSettings::loadWhisperHttpBaseUrl(store), "http://192.168.1.20:9000");

  // Saving trims but does not validate, so text that is no address is stored, with its inner blank
  // kept.
  TranscriptionSettings::saveWhisperHttpBaseUrl(store, "  not checked  ");
  EXPECT_EQ(store.getString(preference_keys::kWhisperHttpBaseUrl), std::optional<QString>("not checked"));
  TranscriptionSettings::saveWhisperHttpBaseUrl(store, "   ");
  // A blank address removes the key instead of storing an empty string, so the setting is back to
  // never having been set.
  EXPECT_FALSE(store.contains(preference_keys::kWhisperHttpBaseUrl));
  EXPECT_EQ(TranscriptionSettings::loadWhisperHttpBaseUrl(store), fallback);
}

TEST_F(TranscriptionSettingsTest, MaxCharsReadsOnlyTheOfferedChoices) {
  // Only 80, 120 and 200 are accepted; everything else reads as 120. The last value is 2^33 + 80:
  // cut to 32 bits it would become 80 and pass as a valid choice, so the comparison has to be made
  // before narrowing.
  const struct {
    std::optional<qint64> stored;
    int read;
  } cases[] = {{std::nullopt, 120}, {80, 80}, {120, 120}, {200, 200}, {150, 120}, {0, 120}, {-80, 120}, {8589934672, 120}};
  for (const auto& c : cases) {
    if (c.stored.has_value()) {
      store.setInt(preference_keys::kTranscriptMaxChars, *c.stored);
    } else {
      // An empty entry means the key is absent, so whatever an earlier row stored has to go.
      store.remove(preference_keys::kTranscriptMaxChars);
    }
    EXPECT_EQ(TranscriptionSettings::loadMaxChars(store), c.read) << c.stored.value_or(-1);
  }
  // Text is not converted: the string "80" reads as the default even though the number 80 is an
  // offered choice.
  store.setString(preference_keys::kTranscriptMaxChars, "80");  // not an integer
  EXPECT_EQ(TranscriptionSettings::loadMaxChars(store), 120);

  // The limit to the offered choices applies on loading only: 150 is stored as given and then read
  // as 120.
  TranscriptionSettings::saveMaxChars(store, 150);
  EXPECT_EQ(store.getInt(preference_keys::kTranscriptMaxChars), std::optional<qint64>(150));
  EXPECT_EQ(TranscriptionSettings::loadMaxChars(store), 120);
  TranscriptionSettings::saveMaxChars(store, 200);
  EXPECT_EQ(TranscriptionSettings::loadMaxChars(store), 200);
}

TEST_F(TranscriptionSettingsTest, SpeechCodeComesFromTheSpeechOrElseTheInterfaceLanguage) {
  // Fixes the platform's locale to Japanese, so the rows without an interface language do not
  // depend on the machine running the test.
  test_support::PlatformLocaleGuard platform("ja_JP.UTF-8");
  // A known speech tag wins and is turned into its code, as zh-Hant into zh-TW. Otherwise the
  // interface language decides: with zh-Hans, the unknown klingon ends at zh-CN. "zh-hant" differs
  // from the known tag only in case, yet counts as unknown, so ko stays.
  const struct {
    std::optional<const char*> appTag;
    std::optional<const char*> sttTag;
    const char* code;
  } cases[] = {
      {std::nullopt, std::nullopt, "ja"},   // both follow the platform
      {"de", std::nullopt, "de"},           // the interface language
      {"de", "zh-Hant", "zh-TW"},           // the speech language's code, not its tag
      {std::nullopt, "pt-BR", "pt-BR"},
      {"zh-Hans", "klingon", "zh-CN"},      // an unknown speech tag falls back to the interface language
      {"ko", "zh-hant", "ko"},              // tags are compared exactly
  };
  for (const auto& c : cases) {
    // Rows set only the tags they have, so without clearing, a tag from the row before would
    // decide the result.
    store.clear();
    // Both keys are spelled out, so a change of the name under which either tag is stored makes
    // these rows fail.
    if (c.appTag) store.setString("app_locale", QString::fromUtf8(*c.appTag));
    if (c.sttTag) store.setString("stt_lang_pref", QString::fromUtf8(*c.sttTag));
    EXPECT_EQ(TranscriptionSettings::load(store), QString::fromUtf8(c.code)) << c.sttTag.value_or("<none>");
  }
}

TEST_F(TranscriptionSettingsTest, FailuresOfTheStoreReachTheCaller) {
  // From here on both reads and writes throw, until stopFailing. Loading must pass the error on
  // instead of answering with its default.
  store.failWith("disk full");
  EXPECT_THROW(TranscriptionSettings::load(store), PreferenceStoreError);
  EXPECT_THROW(TranscriptionSettings::loadEngine(store), PreferenceStoreError);
  EXPECT_THROW(TranscriptionSettings::saveMaxChars(store, 80), PreferenceStoreError);
  EXPECT_THROW(TranscriptionSettings::markWhisperModelDownloaded(store, WhisperModel::small), PreferenceStoreError);
  store.stopFailing();
  // The failed saves left no key behind.
  EXPECT_TRUE(store.keys().isEmpty());
}

TEST(TranscriptionLabels, FollowTheInterfaceLanguage) {
  {
    // The block destroys this guard before the German one is created, so the two never overlap.
    InterfaceLanguageGuard english(AppLocale("en"));
    // The number is placed inside the translated text, which is why the German check further down
    // expects "80 Zeichen".
    EXPECT_EQ(TranscriptionSettings::maxCharsLabel(120), "120 chars");
    EXPECT_EQ(SttEngineX::shortLabelFor(SttEngine::onDevice), "On-device");
  }
  InterfaceLanguageGuard german(AppLocale("de"));
  EXPECT_EQ(TranscriptionSettings::maxCharsLabel(80), "80 Zeichen");
}

TEST(TranscriptionLabels, ShortEngineLabels) {
  InterfaceLanguageGuard english(AppLocale("en"));
  // The model shows only for the whisper engine: whisper with small gives "Whisper Small", and
  // without a model just "Whisper". The other engines ignore it, so whisperCloud with medium is
  // still "Cloud v3".
  const struct {
    SttEngine engine;
    std::optional<WhisperModel> model;
    const char* label;
  } cases[] = {
      {SttEngine::appleAnalyzer, std::nullopt, "Analyzer"},
      {SttEngine::appleAnalyzer, WhisperModel::small, "Analyzer"},
      {SttEngine::whisper, std::nullopt, "Whisper"},
      {SttEngine::whisper, WhisperModel::base, "Whisper Base"},
      {SttEngine::whisper, WhisperModel::small, "Whisper Small"},
      {SttEngine::whisper, WhisperModel::medium, "Whisper Medium"},
      {SttEngine::whisperCloud, WhisperModel::medium, "Cloud v3"},
      {SttEngine::onDevice, WhisperModel::base, "On-device"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SttEngineX::shortLabelFor(c.engine, c.model), QString::fromUtf8(c.label)) << c.label;
  }
}

TEST(AdvancedSttDownload, AlwaysFailsAsUnsupportedInEveryLanguage) {
  // The interface is set to German to show that the message expected below does not follow it.
  InterfaceLanguageGuard german(AppLocale("de"));
  try {
    awaitTask(AdvancedStt::downloadWhisperModel());
    // Reached only if the download completes. An exception of another type is not caught here and
    // fails the test as well.
    ADD_FAILURE() << "the download did not fail";
  } catch (const UnsupportedOperationError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Whisper 模型下載目前僅支援 iPhone / iPad"));
  }
}

}  // namespace
