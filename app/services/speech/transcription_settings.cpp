/*
 * Translates between the transcription choices and plain values in the caller's preference store,
 * keeping no state of its own. The load functions narrow whatever is stored to a usable value,
 * while saveEngine() and saveMaxChars() write what they are given. A saved value can therefore
 * read back differently: saveMaxChars(100) followed by loadMaxChars() gives 120.
 */
#include "services/speech/transcription_settings.h"

#include "core/language/locale_prefs.h"
#include "l10n/l10n.h"
#include "platform/preference_store.h"

#include <algorithm>

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

}  // namespace

QList<SttEngine> TranscriptionSettings::enginesOfThisPlatform() { return {SttEngine::onDevice}; }

QString TranscriptionSettings::load(const PreferenceStore& store) { return LocalePrefs::load(store).stt().sttCode; }

QString TranscriptionSettings::toWhisperLanguage(const QString& code) {
  const QString normal = code.trimmed().toLower();
  if (normal == QLatin1String("auto")) return normal;
  if (normal.startsWith(QLatin1String("zh"))) return QStringLiteral("zh");
  if (normal.startsWith(QLatin1String("en"))) return QStringLiteral("en");
  // "pt-BR" arrives here as "pt-br": the cut is at index 2 and left(2) gives "pt". Without a
  // separator the cut is the end, so the whole code is returned.
  const auto cut = std::find_if(normal.cbegin(), normal.cend(),
                                [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('_'); });
  return normal.left(cut - normal.cbegin());
}

SttEngine TranscriptionSettings::loadEngine(const PreferenceStore& store) {
  const SttEngine stored = SttEngineX::fromId(store.getString(key(preference_keys::kSttEngine)));
  // fromId() reads a missing or unknown id as appleAnalyzer, which is not in this platform's list,
  // so that case ends as onDevice too, as does a stored "whisperCloud".
  return enginesOfThisPlatform().contains(stored) ? stored : SttEngine::onDevice;
}

void TranscriptionSettings::saveEngine(PreferenceStore& store, SttEngine engine) {
  store.setString(key(preference_keys::kSttEngine), SttEngineX::id(engine));
}

WhisperModel TranscriptionSettings::loadWhisperModel(const PreferenceStore& store) {
  return WhisperModelX::fromId(store.getString(key(preference_keys::kWhisperModel)));
}

void TranscriptionSettings::saveWhisperModel(PreferenceStore& store, WhisperModel model) {
  store.setString(key(preference_keys::kWhisperModel), WhisperModelX::name(model));
}

std::set<WhisperModel> TranscriptionSettings::loadDownloadedWhisperModels(const PreferenceStore& store) {
  std::set<WhisperModel> models;
  for (const QString& name :
       store.getStringList(key(preference_keys::kDownloadedWhisperModels)).value_or(QStringList())) {
    models.insert(WhisperModelX::fromId(name));
  }
  return models;
}

void TranscriptionSettings::markWhisperModelDownloaded(PreferenceStore& store, WhisperModel model) {
  // Works on the raw names, not on the set of loadDownloadedWhisperModels(), so names that match
  // no model survive the rewrite.
  QStringList names = store.getStringList(key(preference_keys::kDownloadedWhisperModels)).value_or(QStringList());
  const QString name = WhisperModelX::name(model);
  if (names.contains(name)) return;
  names.append(name);
  store.setStringList(key(preference_keys::kDownloadedWhisperModels), names);
}

QString TranscriptionSettings::loadWhisperHttpBaseUrl(const PreferenceStore& store) {
  const QString stored = store.getString(key(preference_keys::kWhisperHttpBaseUrl)).value_or(QString()).trimmed();
  return stored.isEmpty() ? QString::fromLatin1(kDefaultWhisperHttpBaseUrl) : stored;
}

void TranscriptionSettings::saveWhisperHttpBaseUrl(PreferenceStore& store, const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) {
    // With the key gone, loadWhisperHttpBaseUrl() returns its default again.
    store.remove(key(preference_keys::kWhisperHttpBaseUrl));
  } else {
    store.setString(key(preference_keys::kWhisperHttpBaseUrl), trimmed);
  }
}

int TranscriptionSettings::loadMaxChars(const PreferenceStore& store) {
  const std::optional<qint64> stored = store.getInt(key(preference_keys::kTranscriptMaxChars));
  if (!stored.has_value()) return kDefaultMaxChars;
  for (int choice : kMaxCharsChoices) {
    // Compared as 64-bit values before any narrowing, so a stored number beyond the range of int
    // cannot wrap round to a valid choice.
    if (*stored == choice) return choice;
  }
  return kDefaultMaxChars;
}

void TranscriptionSettings::saveMaxChars(PreferenceStore& store, int value) {
  store.setInt(key(preference_keys::kTranscriptMaxChars), value);
}

QString TranscriptionSettings::maxCharsLabel(int value) { return l10n::tr().charsLabel(value); }
