/*
 * Keeps two booleans per recording in the preference store and offers them as a provider that
 * reloads when the workflow steps change. Writers go through the store and then report the change
 * themselves; the declaration at the end ties that report to the provider.
 */
#include "features/lecture/providers/lecture_workflow_store.h"

#include "models/data_readers.h"
#include "platform/platform_providers.h"
#include "platform/preference_keys.h"

LectureWorkflowStore::LectureWorkflowStore(std::shared_ptr<PreferenceStore> preferences)
    : preferences_(std::move(preferences)) {}

// For recording 42 this is the prefix followed by "42_whisper". The skip key begins with the same
// text, so keys have to be matched whole, not by their beginning.
QString LectureWorkflowStore::doneKey(qint64 recordingId) {
  return QLatin1String(preference_keys::kLectureWorkflowPrefix) + QString::number(recordingId) +
         QStringLiteral("_whisper");
}

QString LectureWorkflowStore::skippedKey(qint64 recordingId) {
  return QLatin1String(preference_keys::kLectureWorkflowPrefix) + QString::number(recordingId) +
         QStringLiteral("_whisper_skip");
}

bool LectureWorkflowStore::isSet(const QString& key) const {
  // An absent key and a stored false both differ from true, so both read as not set.
  return preferences_->getBool(key) == std::optional<bool>(true);
}

QCoro::Task<LectureWorkflowFlags> LectureWorkflowStore::load(qint64 recordingId) {
  co_return LectureWorkflowFlags{.whisperDone = isSet(doneKey(recordingId)),
                                 .whisperSkipped = isSet(skippedKey(recordingId))};
}

QCoro::Task<void> LectureWorkflowStore::markWhisperDone(qint64 recordingId) {
  // Done is written first: if the removal then fails, the finished step is still on record.
  preferences_->setBool(doneKey(recordingId), true);
  preferences_->remove(skippedKey(recordingId));
  co_return;
}

QCoro::Task<void> LectureWorkflowStore::skipWhisper(qint64 recordingId) {
  // A done flag stays in place, so a later load can return both flags as true.
  preferences_->setBool(skippedKey(recordingId), true);
  co_return;
}

const rx::Provider<std::shared_ptr<LectureWorkflowStore>> lectureWorkflowStoreProvider(
    "lectureWorkflowStoreProvider",
    [](rx::Ref& ref) { return std::make_shared<LectureWorkflowStore>(ref.watch(preferenceStoreProvider)); });

const rx::Family<rx::FutureProvider<LectureWorkflowFlags>, qint64> lectureWorkflowProvider(
    "lectureWorkflowProvider", [](rx::Ref& ref, qint64 recordingId) -> QCoro::Task<LectureWorkflowFlags> {
      const std::shared_ptr<LectureWorkflowStore> store = ref.watch(lectureWorkflowStoreProvider);
      co_return co_await store->load(recordingId);
    });

// What these providers read, so that every write of it reloads them (models/data_readers.h).
namespace {
// Runs during static initialization for its side effect alone. It has to stay below
// lectureWorkflowProvider, since objects in one source file are initialized from top to bottom.
[[maybe_unused]] const bool lectureWorkflowStoreReadersDeclared =
    DataReaders::declare({lectureWorkflowProvider.name(),
                          {StoredData::workflowSteps},
                          DataReaders::perRecording(lectureWorkflowProvider)});
}  // namespace
