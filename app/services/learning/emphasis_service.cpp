#include "services/learning/emphasis_service.h"

#include <QSet>

namespace {

bool isIdeograph(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }
bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Appends a term unless the set already holds it.
void addTerm(QStringList& terms, QSet<QString>& seen, const QString& term) {
  if (seen.contains(term)) return;
  seen.insert(term);
  terms << term;
}

// The maximal runs of characters that pass `accept`, in text order.
template <typename Accept>
QList<QStringView> runsOf(QStringView text, Accept accept) {
  QList<QStringView> runs;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool inside = i < text.size() && accept(text[i]);
    if (inside && start < 0) start = i;
    if (!inside && start >= 0) {
      runs << text.mid(start, i - start);
      start = -1;
    }
  }
  return runs;
}

}  // namespace

EmphasisService::EmphasisService(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

QStringList EmphasisService::extractTerms(const QString& text) {
  QStringList terms;
  QSet<QString> seen;
  for (QStringView run : runsOf(text, isIdeograph)) {
    for (qsizetype i = 0; i + 2 <= run.size(); ++i) addTerm(terms, seen, run.mid(i, 2).toString());
    for (qsizetype i = 0; i + 3 <= run.size(); ++i) addTerm(terms, seen, run.mid(i, 3).toString());
  }
  for (QStringView run : runsOf(text, isAsciiLetter)) {
    if (run.size() >= 4) addTerm(terms, seen, run.toString().toLower());
  }
  return terms;
}

QCoro::Task<int> EmphasisService::analyzeLecture(qint64 recordingId) {
  const EmphasisMarksTable& marks = database_->emphasisMarks();
  co_await marks.deleteWhere(marks.recordingId.equals(recordingId));
  co_return 0;
}

const rx::Provider<std::shared_ptr<EmphasisService>> emphasisServiceProvider(
    "emphasisServiceProvider",
    [](rx::Ref& ref) { return std::make_shared<EmphasisService>(ref.watch(databaseProvider)); });
