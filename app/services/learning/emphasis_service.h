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
#include <QStringView>
#include <QVarLengthArray>

#include <memory>
#include <utility>

class EmphasisService {
 public:
  explicit EmphasisService(std::shared_ptr<AppDatabase> database);

  // The terms of a text, without duplicates, in order of first appearance: for each run of CJK unified
  // ideographs (U+4E00 to U+9FFF) its two-character substrings left to right, then its three-character
  // ones; after all CJK terms, every run of four or more ASCII letters, lower-cased.
  static QStringList extractTerms(const QString& text);

  // The same terms of a text, in the same order, but with their repeats, each handed to `visit` (called
  // with a QStringView) as a view that is valid during the call: for counting terms over many texts
  // without making a list per text.
  template <typename Visit>
  static void forEachTerm(QStringView text, Visit&& visit);

  // Deletes the recording's emphasis marks; returns the number of marks written, which is always 0.
  QCoro::Task<int> analyzeLecture(qint64 recordingId);

 private:
  std::shared_ptr<AppDatabase> database_;
};

extern const rx::Provider<std::shared_ptr<EmphasisService>> emphasisServiceProvider;

template <typename Visit>
void EmphasisService::forEachTerm(QStringView text, Visit&& visit) {
  const auto isIdeograph = [](char16_t c) { return c >= 0x4E00 && c <= 0x9FFF; };
  const auto isAsciiLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // One walk over the text: the CJK terms as their runs end, the Latin words' places kept for after them.
  QVarLengthArray<std::pair<qsizetype, qsizetype>, 32> words;
  qsizetype ideographs = -1;
  qsizetype letters = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i].unicode() : u'\0';
    if (isIdeograph(c)) {
      if (ideographs < 0) ideographs = i;
    } else if (ideographs >= 0) {
      const QStringView run = text.mid(ideographs, i - ideographs);
      for (qsizetype k = 0; k + 2 <= run.size(); ++k) visit(run.mid(k, 2));
      for (qsizetype k = 0; k + 3 <= run.size(); ++k) visit(run.mid(k, 3));
      ideographs = -1;
    }
    if (isAsciiLetter(c)) {
      if (letters < 0) letters = i;
    } else if (letters >= 0) {
      if (i - letters >= 4) words.append({letters, i - letters});
      letters = -1;
    }
  }
  // A Latin word lower-cases letter by letter, as QString::toLower does ASCII letters.
  QVarLengthArray<char16_t, 64> lowered;
  for (const auto& [start, length] : words) {
    lowered.resize(length);
    for (qsizetype k = 0; k < length; ++k) {
      const char16_t c = text[start + k].unicode();
      lowered[k] = c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    visit(QStringView(lowered.constData(), length));
  }
}
