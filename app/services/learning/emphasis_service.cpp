/*
 * Turns the walk of forEachTerm into a list without repeats, and empties a recording's rows in the
 * emphasis marks table.
 */
#include "services/learning/emphasis_service.h"

#include <QSet>

EmphasisService::EmphasisService(std::shared_ptr<AppDatabase> database) : database_(std::move(database)) {}

QStringList EmphasisService::extractTerms(const QString& text) {
  QStringList terms;
  QSet<QString> seen;
  forEachTerm(text, [&terms, &seen](QStringView view) {
    QString term = view.toString();
    // The set decides what is new while the list keeps the order: "Machine machine" gives
    // "machine" once.
    if (seen.contains(term)) return;
    seen.insert(term);
    terms << std::move(term);
  });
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
