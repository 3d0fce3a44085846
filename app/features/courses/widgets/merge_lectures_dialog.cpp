/*
 * Asks the user to confirm a merge and name the result, then hands the name back to the awaiting
 * caller. The lectures are sorted once, and that order feeds both the listed lines and the default
 * name, so the first line and the suggested name belong to the same lecture. The view is opened by
 * its module path through the dialog port, and what it shows travels as a map of arguments.
 */
#include "features/courses/widgets/merge_lectures_dialog.h"

#include "core/text_trim.h"
#include "features/courses/presentation/course_hub_rules.h"
#include "l10n/l10n.h"

#include <QVariantMap>

#include <algorithm>

namespace merge_lectures_dialog {

std::vector<Recording> oldestFirst(std::vector<Recording> lectures) {
  std::stable_sort(lectures.begin(), lectures.end(),
                   [](const Recording& a, const Recording& b) { return a.createdAt() < b.createdAt(); });
  return lectures;
}

QString lectureLine(const Recording& lecture) {
  return course_hub::shortDateTime(lecture.createdAt()) + QStringLiteral("  ") + lecture.title();
}

std::optional<QString> submittedName(const QString& text) {
  const QString name = trimText(text);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace merge_lectures_dialog

QCoro::Task<std::optional<QString>> showMergeLecturesDialog(const ViewContext& context, std::vector<Recording> lectures) {
  const std::vector<Recording> sorted = merge_lectures_dialog::oldestFirst(std::move(lectures));
  QStringList lines;
  for (const Recording& lecture : sorted) lines.append(merge_lectures_dialog::lectureLine(lecture));
  // front() on an empty vector is undefined, so an empty list gets an empty default name instead.
  const QString defaultName = sorted.empty() ? QString() : l10n::tr().mergedTitle(sorted.front().title());
  // The port is kept for as long as the dialog is open, even when the view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  NamedViewRequest request;
  request.name = QString::fromLatin1(merge_lectures_dialog::kView);
  request.arguments = QVariantMap{{QStringLiteral("lines"), lines},
                                  {QStringLiteral("defaultName"), defaultName},
                                  {QStringLiteral("maxLength"), merge_lectures_dialog::kNameMaxLength}};
  QCoro::Task<std::optional<QVariant>> shown = dialogs->dialog(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  // The type is checked before toString(), which would turn a number into text and so into a name.
  // An answer of another type counts as a cancel.
  if (!answer || answer->typeId() != QMetaType::QString) co_return std::nullopt;
  co_return merge_lectures_dialog::submittedName(answer->toString());
}
