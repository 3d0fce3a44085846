#pragma once

#include "core/rx/rx.h"
#include "data/schema/knowledge_nodes_table.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The knowledge map's writes: nodes proposed by the language model from one lecture's transcript, the
// student's confirmation and deletion of nodes, and the lecture a knowledge point comes from. It holds
// only the container, through which it reaches the database and the AI tasks, and invalidates the
// course's nodes after each write.
//
// The map is a tree: one root (the course's parentless node with the lowest id), subtopics under it and
// knowledge points (leaves) under the subtopics. Proposed subtopics and leaves are "suggested" until the
// student accepts ("confirmed", or "linked" when the point has a source segment) or deletes them.
class KnowledgeActions {
 public:
  explicit KnowledgeActions(rx::ProviderContainer& container) : container_(container) {}

  // Asks the model for the knowledge structure of the lecture's transcript (segments by start time) and
  // writes it under the course's root: a "confirmed" root titled with the result's centre when the course
  // has no parentless node yet, then each subtopic under the root and its points under it, all
  // "suggested", each with the domain of its subtopic's title; a point carries the id and start of the
  // segment its index names when the index lies among the segments. Yields the number of subtopics and
  // points written (the root is not counted). Nodes already there are not compared: generating twice
  // writes a second set.
  //
  // A lecture without segments fails with KnowledgeStateError (`noTranscriptForKnowledge`); the model's
  // failures (AiKeyMissingException, AiChatException) reach the caller. The nodes of one generation are
  // written in one transaction after the model has answered, so a failure leaves none of them.
  QCoro::Task<int> generateFromLecture(qint64 courseId, QString courseName, qint64 recordingId);

  // Accepts the node: writes only its status, "linked" when it has a source segment, else "confirmed".
  QCoro::Task<void> confirmNode(KnowledgeNode node);

  // Deletes the node and every node below it, in one transaction, then invalidates the course's nodes
  // once. Only knowledge nodes are deleted: quiz questions, answers and learner states on them stay.
  QCoro::Task<void> deleteNode(KnowledgeNode node);

  // The recording of a transcript segment, none when there is no such segment.
  QCoro::Task<std::optional<qint64>> recordingIdOfSegment(qint64 segmentId);

 private:
  rx::ProviderContainer& container_;
};

extern const rx::Provider<std::shared_ptr<KnowledgeActions>> knowledgeActionsProvider;
