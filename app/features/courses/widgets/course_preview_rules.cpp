/*
 * Turns the stored preview JSON, the professor and the syllabus into what the preview card shows.
 * The functions keep no state, so the caller asks again after a change.
 */
#include "features/courses/widgets/course_preview_rules.h"

#include "core/text_trim.h"
#include "l10n/bidi_isolate.h"
#include "l10n/l10n.h"

#include <QStringList>

namespace course_preview {

std::optional<CoursePreviewResult> parse(const QString& previewJson) {
  try {
    const nlohmann::ordered_json value = nlohmann::ordered_json::parse(previewJson.toStdString());
    if (!value.is_object()) return std::nullopt;
    return CoursePreviewResult::fromJson(value);
  } catch (...) {
    // Bad JSON (nlohmann's parse error) or a key of the wrong type (AiChatException) alike.
    return std::nullopt;
  }
}

QString metaLine(const QString& professor, const QString& syllabus) {
  const AppLocalizations& t = l10n::tr();
  QStringList parts;
  // Trimmed before the test, so a professor of only spaces counts as none. With " X " and a blank
  // syllabus the line is just the label for "X", without a separator.
  const QString name = trimText(professor);
  if (!name.isEmpty()) parts.append(t.professorLabel(l10n::displayText(name)));
  if (!trimText(syllabus).isEmpty()) parts.append(t.syllabusProvided());
  if (parts.isEmpty()) return t.noProfessorOrSyllabus();
  return parts.join(QStringLiteral("  ·  "));
}

QString sourceLine(const QString& syllabus) {
  const AppLocalizations& t = l10n::tr();
  // The same trimmed test as in metaLine, so the two lines agree on whether there is a syllabus.
  return trimText(syllabus).isEmpty() ? t.previewFromName() : t.previewFromSyllabus();
}

QString generateLabel(bool hasPreview) {
  return hasPreview ? l10n::tr().regenerate() : l10n::tr().generatePreview();
}

}  // namespace course_preview
