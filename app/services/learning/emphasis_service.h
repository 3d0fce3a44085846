#pragma once

// The term extractor shared by the quiz weighting and the professor model, and the per-lecture step that
// clears a lecture's emphasis marks (nothing in the application writes marks; the merge moves them and
// the readers count whatever rows exist).

#include "core/rx/rx.h"
#include "data/app_database.h"
#include "data/database_providers.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

class EmphasisService {
 public:
  explicit EmphasisService(std::shared_ptr<AppDatabase> database);

  // The terms of a text, without duplicates, in order of first appearance: for each run of CJK unified
  // ideographs (U+4E00 to U+9FFF) its two-character substrings left to right, then its three-character
  // ones; after all CJK terms, every run of four or more ASCII letters, lower-cased.
  static QStringList extractTerms(const QString& text);

  // Deletes the recording's emphasis marks; returns the number of marks written, which is always 0.
  QCoro::Task<int> analyzeLecture(qint64 recordingId);

 private:
  std::shared_ptr<AppDatabase> database_;
};

extern const rx::Provider<std::shared_ptr<EmphasisService>> emphasisServiceProvider;
