/*
 * Keeps a record, in one string list of the preference store, of the settings whose files the
 * recogniser refused, one entry for an engine. An entry holds the addresses in force at the
 * refusal, and reading it back compares them with the present ones, so a changed address lifts the
 * refusal without any write. The settings read back can be made into a failure to show, and
 * forgetting an engine drops its entry.
 */
#include "services/speech/models/live_stt_refusals.h"

#include "platform/preference_keys.h"
#include "platform/preference_store.h"

namespace live_stt_refusals {

namespace {

const QString kKey = QString::fromLatin1(preference_keys::kLiveSttRefusedAddresses);

// The address a setting of the engine's set holds in `sources` (that of its first file there), encoded,
// so that it holds no blank.
QString addressOf(const LiveSttModelSources& sources, LiveSttEngine engine, const QString& setting) {
  // A setting that none of the engine's files belongs to gives an empty string, which remember()
  // leaves out of the entry.
  for (const QString& name : LiveSttModel::fileNames(engine)) {
    if (LiveSttModelSources::settingOf(engine, name) == setting) {
      return QString::fromLatin1(sources.urlOf(engine, name).toEncoded());
    }
  }
  return {};
}

// The stored entries without the engine's one.
QStringList othersThan(const QStringList& entries, LiveSttEngine engine) {
  const QString name = liveSttEngineName(engine);
  QStringList others;
  for (const QString& entry : entries) {
    // Compares the whole first word, so an engine whose name merely begins with this one keeps its
    // entry.
    if (entry.section(QLatin1Char(' '), 0, 0) != name) others << entry;
  }
  return others;
}

}  // namespace

void remember(PreferenceStore& store, const LiveSttModelSources& sources, LiveSttEngine engine,
              const QStringList& settings) {
  // For engine e with settings a and b at addresses x and y the entry becomes "e a=x b=y". With no
  // address found it is the bare name, which refusedSettings() passes over.
  QString entry = liveSttEngineName(engine);
  for (const QString& setting : settings) {
    const QString address = addressOf(sources, engine, setting);
    if (!address.isEmpty()) entry += QLatin1Char(' ') + setting + QLatin1Char('=') + address;
  }
  QStringList entries = othersThan(store.getStringList(kKey).value_or(QStringList()), engine);
  entries << entry;
  store.setStringList(kKey, entries);
}

QStringList refusedSettings(const PreferenceStore& store, const LiveSttModelSources& sources, LiveSttEngine engine) {
  const QString name = liveSttEngineName(engine);
  for (const QString& entry : store.getStringList(kKey).value_or(QStringList())) {
    const QStringList parts = entry.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.first() != name) continue;
    QStringList settings;
    for (const QString& pair : parts.mid(1)) {
      // Cuts at the first '=' only, so an address may hold more of them: "a=x?k=1" gives the
      // setting a, and the whole pair is compared below.
      const QString setting = pair.section(QLatin1Char('='), 0, 0);
      // Any address changed since: the set as it is now was never refused.
      if (pair != setting + QLatin1Char('=') + addressOf(sources, engine, setting)) return {};
      settings << setting;
    }
    return settings;
  }
  return {};
}

LiveSttDownloadError heldBack(LiveSttEngine engine, const QStringList& settings) {
  LiveSttDownloadError failure("the recogniser refused the files of " + liveSttEngineName(engine).toStdString() +
                                   " from " + settings.join(QStringLiteral(", ")).toStdString() +
                                   " before; not downloaded again until an address changes or a download is asked for",
                               LiveSttDownloadError::Retry::futile, LiveSttDownloadError::Cause::otherVersion);
  failure.setSettings(settings);
  return failure;
}

void forget(PreferenceStore& store, LiveSttEngine engine) {
  const std::optional<QStringList> stored = store.getStringList(kKey);
  if (!stored) return;
  const QStringList entries = othersThan(*stored, engine);
  // Nothing is written when the engine had no entry.
  if (entries == *stored) return;
  if (entries.isEmpty()) {
    store.remove(kKey);
  } else {
    store.setStringList(kKey, entries);
  }
}

}  // namespace live_stt_refusals
