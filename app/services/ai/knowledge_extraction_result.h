#pragma once

#include <QList>
#include <QString>

#include <optional>

// One knowledge point of a lecture as the model named it: a title (never empty) and the position of the
// transcript segment it comes from in the list that was sent, as the model gave it (no range test).
struct KnowledgeLeafDraft {
  QString title;
  std::optional<int> segmentIndex;

  friend bool operator==(const KnowledgeLeafDraft&, const KnowledgeLeafDraft&) = default;
};

// One subtopic of a lecture: a title (never empty) and its knowledge points, possibly none.
struct KnowledgeSubtopicDraft {
  QString title;
  QList<KnowledgeLeafDraft> leaves;

  friend bool operator==(const KnowledgeSubtopicDraft&, const KnowledgeSubtopicDraft&) = default;
};

// The knowledge structure of one lecture: its central topic and at least one subtopic.
struct KnowledgeExtractionResult {
  QString center;
  QList<KnowledgeSubtopicDraft> subtopics;

  friend bool operator==(const KnowledgeExtractionResult&, const KnowledgeExtractionResult&) = default;
};
