#pragma once

#include "platform/preference_store.h"

#include <QMap>

namespace test_support {

// The preference store in memory, for unit tests. `failWith` makes every following operation throw
// PreferenceStoreError with that message (reads too), until `stopFailing`.
class InMemoryPreferenceStore final : public PreferenceStore {
 public:
  std::optional<PreferenceValue> value(const QString& key) const override;
  void setValue(const QString& key, const PreferenceValue& value) override;
  void remove(const QString& key) override;
  void clear() override;
  QStringList keys() const override;
  QString filePath() const override { return {}; }  // kept in no file

  void failWith(const QString& message) { failure_ = message; }
  void stopFailing() { failure_.reset(); }

 private:
  void throwIfFailing() const;

  QMap<QString, PreferenceValue> values_;
  std::optional<QString> failure_;
};

}  // namespace test_support
