#pragma once

#include "core/rx/rx.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the application stores, in the groups its writers change and its readers read.
enum class StoredData {
  recordings,       // "recordings" and the rows that hang on one: audio parts, bookmarks, emphasis marks
  audioFiles,       // the audio files of recordings on disk (their length)
  transcripts,      // "transcript_segments"
  summaries,        // "lecture_summaries"
  courseLinks,      // "lecture_courses"
  courses,          // "courses": which courses there are and their names
  courseDetails,    // "courses": a course's professor and syllabus
  coursePreviews,   // "course_previews"
  courseMaterials,  // "course_books", "recording_materials"
  knowledge,        // "knowledge_nodes"
  quiz,             // "quiz_items", "quiz_attempts"
  learnerModel,     // "student_node_states"
  professorModel,   // "course_arguments", "course_domains" and what the professor insight reads
  workflowSteps,    // the lecture guide's step flags in the preferences
};

// One write: what it changed and, where one is known, whose. A reader kept per recording, course or
// audio path reloads only that member when the change names it, else every member.
struct DataChange {
  std::vector<StoredData> changed;
  std::optional<qint64> recordingId;
  std::optional<qint64> courseId;
  QStringList audioPaths;
};

// A provider that reads stored data: its name, what it reads, and how a change reaches it.
struct DataReader {
  using Invalidate = std::function<void(rx::ProviderContainer&, const DataChange&)>;
  QString name;
  std::vector<StoredData> reads;
  Invalidate invalidate;
};

// Which providers read which stored data. Each reader declares itself beside its definition, so that a
// writer invalidates every reader of what it changed without knowing the readers (which live in the
// features above it), and a reader added later is reached by every write of what it reads.
class DataReaders {
 public:
  // Adds a reader; true, so that a reader declares itself in the initializer of a global.
  static bool declare(DataReader reader);
  static const std::vector<DataReader>& all();
  // Invalidates every reader of anything the change wrote, each once.
  static void changed(rx::ProviderContainer& container, const DataChange& change);

  // How a change reaches a provider: the whole provider (or family); the member of the change's
  // recording, course or audio paths (every member when the change names none).
  template <typename P>
  static DataReader::Invalidate whole(const P& provider) {
    return [&provider](rx::ProviderContainer& container, const DataChange&) { container.invalidate(provider); };
  }
  template <typename P>
  static DataReader::Invalidate perRecording(const rx::Family<P, qint64>& family) {
    return [&family](rx::ProviderContainer& container, const DataChange& change) {
      if (change.recordingId) return container.invalidate(family(*change.recordingId));
      container.invalidate(family);
    };
  }
  template <typename P>
  static DataReader::Invalidate perCourse(const rx::Family<P, qint64>& family) {
    return [&family](rx::ProviderContainer& container, const DataChange& change) {
      if (change.courseId) return container.invalidate(family(*change.courseId));
      container.invalidate(family);
    };
  }
  template <typename P>
  static DataReader::Invalidate perAudioPath(const rx::Family<P, QString>& family) {
    return [&family](rx::ProviderContainer& container, const DataChange& change) {
      if (change.audioPaths.isEmpty()) return container.invalidate(family);
      for (const QString& path : change.audioPaths) container.invalidate(family(path));
    };
  }

 private:
  static std::vector<DataReader>& readers();
};
