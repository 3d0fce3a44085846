/*
 * Supplies the texts of the materials sheet and opens it as a named view. The two ids travel as
 * arguments, and the sheet's answer comes back as a variant list that is turned into a set of ids.
 * Callers have to tell an empty set, a confirmed choice of no materials, from no value at all.
 */
#include "features/lecture/widgets/lecture_materials_sheet.h"

#include "l10n/l10n.h"

#include <QFileInfo>
#include <QStringList>
#include <QVariantList>

namespace lecture_materials {

QString materialSubtitle(const CourseBook& book) {
  QStringList parts;
  // With no stored format, a local path ending in "notes.pdf" gives "PDF"; only the part after the
  // last dot counts.
  const QString format = book.format().isEmpty() ? QFileInfo(book.localPath()).suffix() : book.format();
  if (!format.isEmpty()) parts << format.toUpper();
  if (book.source() == QLatin1String("local")) {
    parts << l10n::tr().sourceLocal();
  } else if (!book.source().isEmpty()) {
    parts << book.source();
  }
  return parts.join(QStringLiteral(" · "));
}

QString confirmLabel(int ticked) {
  return ticked < 1 ? l10n::tr().generateWithoutMaterials() : l10n::tr().generateWithMaterials(ticked);
}

}  // namespace lecture_materials

QCoro::Task<std::optional<QSet<qint64>>> showLectureMaterialsSheet(const ViewContext& context, qint64 courseId,
                                                                   qint64 recordingId) {
  NamedViewRequest request;
  request.name = QString::fromLatin1(lecture_materials::kSheetFile);
  request.arguments = {{QStringLiteral("courseId"), courseId}, {QStringLiteral("recordingId"), recordingId}};
  request.heightFraction = 0.72;
  // The port is kept for as long as the sheet is open, even when the caller's view goes meanwhile.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  QCoro::Task<std::optional<QVariant>> shown = dialogs->sheet(std::move(request));
  const std::optional<QVariant> answer = co_await std::move(shown);
  // An answer that is not a list is treated like a dismissal, while an empty list goes on and
  // returns an empty set.
  if (!answer || !answer->canConvert<QVariantList>()) co_return std::nullopt;
  QSet<qint64> ids;
  for (const QVariant& value : answer->toList()) {
    bool isNumber = false;
    const qint64 id = value.toLongLong(&isNumber);
    // Entries that do not convert to a number are dropped, and the set merges duplicates.
    if (isNumber) ids.insert(id);
  }
  co_return ids;
}
