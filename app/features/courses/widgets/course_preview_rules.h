#pragma once

#include "services/ai/course_preview_result.h"

#include <QString>

#include <optional>

// The course preview card's rules: reading the stored preview and the card's lines and button text, in
// the current interface language.
namespace course_preview {

// The stored preview JSON read as a preview: nothing for text that is no JSON, JSON that is no object,
// or a key of the wrong type (the card then shows no preview).
std::optional<CoursePreviewResult> parse(const QString& previewJson);

// "Professor: <name>" with the trimmed name when there is one and "Syllabus provided" when the trimmed
// syllabus is not empty, joined by "  ·  "; `noProfessorOrSyllabus` when neither.
QString metaLine(const QString& professor, const QString& syllabus);

// Where the preview comes from: the syllabus when the trimmed syllabus is not empty, else the name.
QString sourceLine(const QString& syllabus);

// The generate button: `regenerate` once a preview could be read, else `generatePreview`.
QString generateLabel(bool hasPreview);

}  // namespace course_preview
