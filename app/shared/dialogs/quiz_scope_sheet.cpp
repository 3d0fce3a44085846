#include "shared/dialogs/quiz_scope_sheet.h"

#include "shared/dialogs/quiz_scope_rules.h"

#include <QJSValue>
#include <QVariantList>
#include <QVariantMap>

std::optional<QList<qint64>> quizScopeFromAnswer(const QVariant& answer) {
  // From QML the list arrives as a script value.
  const QVariant value = answer.metaType() == QMetaType::fromType<QJSValue>() ? answer.value<QJSValue>().toVariant() : answer;
  if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
  QList<qint64> ids;
  for (const QVariant& item : value.toList()) {
    bool isNumber = false;
    const qint64 id = item.toLongLong(&isNumber);
    if (!isNumber) return std::nullopt;
    if (!ids.contains(id)) ids.append(id);
  }
  return ids;
}

QCoro::Task<void> showQuizScopeSheet(std::shared_ptr<ViewContext> context, qint64 courseId) {
  // The port is kept for as long as the sheet is open, even when the view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  NamedViewRequest request;
  request.name = QString::fromLatin1(kQuizScopeSheet);
  request.arguments = QVariantMap{{QStringLiteral("courseId"), courseId}};
  // Made in a statement of its own (docs/toolchain-notes.md).
  QCoro::Task<std::optional<QVariant>> shown = dialogs->sheet(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  if (!answer || !context->mounted()) co_return;
  const std::optional<QList<qint64>> lectureIds = quizScopeFromAnswer(*answer);
  if (!lectureIds) co_return;
  context->nav()->push(quiz_scope::quizLocation(courseId, *lectureIds));
}
