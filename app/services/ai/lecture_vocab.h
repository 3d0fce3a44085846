#pragma once

#include "services/ai/materials/material_text_extractor.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AiPrompts;

// A course's vocabulary (its most frequent terms, from the course name and its materials' text) and the
// short prompt for a speech-recognition request built from it.
class LectureVocab {
 public:
  static constexpr int kMaxTerms = 200;
  static constexpr int kMaxPromptTerms = 80;
  static constexpr int kMaxPromptLength = 800;

  // Up to 200 terms of a text, most frequent first (equal counts by key in code-unit order): runs of two
  // to eight CJK ideographs, and words of 3 to 41 characters that start with a Latin, Hangul,
  // Devanagari, Arabic or Katakana letter. Latin-like words count case-insensitively and show the form
  // first seen; stop words are left out.
  static QStringList extractTerms(const QString& text);

  // The vocabulary file's content: the course name on the first line when there is one, then one term a
  // line, every line ending with "\n".
  static QString vocabFile(const std::optional<QString>& courseName, const QStringList& terms);

  // A prompt of at most 800 characters: the context, the course line and the terms line (at most 80
  // terms) of the prompt table chosen by the speech code. When too long, terms go eight at a time from
  // the end, then the course line, and last the older part of the context.
  static QString buildPrompt(const std::optional<QString>& courseName, const std::optional<QString>& sttCode,
                             const QString& context, const QStringList& terms);
  // The same with the prompt table given ("sttCourse", "sttTerms" and "listSep" are used).
  static QString buildPrompt(const AiPrompts& prompts, const std::optional<QString>& courseName,
                             const QString& context, const QStringList& terms);

  // Where the vocabulary file of a recording goes: the path with its final ".wav" replaced by
  // "_vocab.txt"; none for a path that does not end in ".wav", so the recording is never overwritten.
  static std::optional<QString> vocabPathFor(const QString& recordingPath);
};

// What loading a course's vocabulary reads: the course's name (none when there is no such course) and
// all of its materials as (local path, title), in the order the database returns them; a material
// without a stored copy has an empty path.
struct CourseVocabSource {
  std::optional<QString> courseName;
  QList<MaterialSource> materials;
};

using CourseVocabReader = std::function<QCoro::Task<CourseVocabSource>(qint64 courseId)>;

class AppDatabase;
// Reads a course's name ("courses") and its materials ("course_books", local path and title) from the
// database.
CourseVocabReader courseVocabReaderOf(std::shared_ptr<AppDatabase> database);
using LectureVocabCallback = std::function<void(std::optional<QString> courseName, QStringList terms)>;

// Builds a course's vocabulary when a recording of it starts: reads the course and its materials,
// extracts their text, derives the terms from the course name and that text, writes the vocabulary file
// beside the recording (when there is a recording path ending in ".wav"), then hands the course name and
// the terms to `onLoaded`. Meant to run without being awaited; it never fails: any failure ends it
// silently, and `onLoaded` is not called when the failure comes before it.
QCoro::Task<void> loadLectureVocab(std::optional<QString> recordingPath, qint64 courseId,
                                   CourseVocabReader readCourse, LectureVocabCallback onLoaded,
                                   MaterialTextExtractor extractor = MaterialTextExtractor());
