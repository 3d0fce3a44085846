#pragma once

#include "data/schema/knowledge_nodes_table.h"
#include "data/schema/student_node_states_table.h"
#include "shared/screen/async_list_model.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

// The view model of the knowledge map of one course: the course's name, the map (centre, subtopics with
// their points) with the learner's mastery, the stored teacher insight, and the two flows of the app
// bar: generating suggested nodes from one lecture and refreshing the teacher insight, each with its
// running flag. Node actions (confirm, delete, open a point's lecture) go to KnowledgeActions.
//
// Subtopic rows: nodeId, title, suggested, leaves. Each leaf is a map: nodeId, title, suggested,
// timeText ("mm:ss" of its source time, empty without one), label ("mastery", "pendingReview" or
// "none") and percent ("63%" for a mastery label).
class KnowledgeGraphViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  // The route's argument: a whole number, anything else (absent, text) counting as -1.
  Q_PROPERTY(QVariant courseId READ courseIdValue WRITE setCourseIdValue NOTIFY courseIdChanged)
  Q_PROPERTY(bool hasCourse READ hasCourse NOTIFY courseChanged)
  Q_PROPERTY(QString courseName READ courseName NOTIFY courseChanged)
  Q_PROPERTY(bool generating READ generating NOTIFY generatingChanged)
  Q_PROPERTY(bool analysing READ analysing NOTIFY analysingChanged)
  Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY enablementChanged)
  Q_PROPERTY(bool canAnalyze READ canAnalyze NOTIFY enablementChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY mapChanged)
  Q_PROPERTY(QString error READ error NOTIFY mapChanged)
  // Loaded without a node: the empty view.
  Q_PROPERTY(bool empty READ empty NOTIFY mapChanged)
  Q_PROPERTY(bool hasRoot READ hasRoot NOTIFY mapChanged)
  // The centre's heading (knowledge_map::rootHeading).
  Q_PROPERTY(QString rootTitle READ rootTitle NOTIFY mapChanged)
  Q_PROPERTY(AsyncListModel* subtopics READ subtopics CONSTANT)
  Q_PROPERTY(bool hasInsight READ hasInsight NOTIFY insightChanged)
  Q_PROPERTY(int insightLectureCount READ insightLectureCount NOTIFY insightChanged)
  // The first eight cross-lecture terms.
  Q_PROPERTY(QStringList insightTerms READ insightTerms NOTIFY insightChanged)
  Q_PROPERTY(QStringList insightSuggestions READ insightSuggestions NOTIFY insightChanged)

 public:
  static constexpr int kShownTerms = 8;

  explicit KnowledgeGraphViewModel(QObject* parent = nullptr);
  explicit KnowledgeGraphViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  qint64 courseId() const { return courseId_; }
  void setCourseId(qint64 courseId);
  QVariant courseIdValue() const { return courseId_; }
  void setCourseIdValue(const QVariant& courseId);
  bool hasCourse() const { return hasCourse_; }
  QString courseName() const { return courseName_; }
  bool generating() const { return generating_; }
  bool analysing() const { return analysing_; }
  bool canGenerate() const { return hasCourse_ && !generating_; }
  bool canAnalyze() const { return hasCourse_ && !analysing_; }
  bool loading() const { return subtopics_.loading(); }
  QString error() const { return subtopics_.error(); }
  bool empty() const { return nodesLoaded_ && nodes_.empty(); }
  bool hasRoot() const { return rootTitle_.has_value(); }
  QString rootTitle() const { return rootTitle_.value_or(QString()); }
  AsyncListModel* subtopics() { return &subtopics_; }
  bool hasInsight() const { return hasInsight_; }
  int insightLectureCount() const { return insightLectureCount_; }
  QStringList insightTerms() const { return insightTerms_; }
  QStringList insightSuggestions() const { return insightSuggestions_; }

  // The app bar's buttons.
  Q_INVOKABLE void generate();
  Q_INVOKABLE void analyze();
  // A subtopic's or a suggested point's check and cross.
  Q_INVOKABLE void confirmNode(qint64 nodeId);
  Q_INVOKABLE void deleteNode(qint64 nodeId);
  // A tap on a point: its lecture at its source time, when it has a source segment.
  Q_INVOKABLE void openLeaf(qint64 nodeId);
  // A long press on a point: deletes an accepted one with everything below it; a suggestion stays.
  Q_INVOKABLE void deleteAcceptedLeaf(qint64 nodeId);
  Q_INVOKABLE void back();

  // The flows behind generate(), analyze() and openLeaf(), for tests.
  QCoro::Task<void> generateFromLecture();
  QCoro::Task<void> analyzeProfessor();
  QCoro::Task<void> openLeafSource(KnowledgeNode leaf);

 signals:
  void courseIdChanged();
  void courseChanged();
  void generatingChanged();
  void analysingChanged();
  void enablementChanged();
  void mapChanged();
  void insightChanged();

 private:
  void keySubtopicRows();
  void listenToCourse();
  void setGenerating(bool generating);
  void setAnalysing(bool analysing);
  void showMap();
  std::optional<KnowledgeNode> nodeWithId(qint64 nodeId) const;

  qint64 courseId_ = -1;
  bool hasCourse_ = false;
  QString courseName_;
  bool generating_ = false;
  bool analysing_ = false;
  bool nodesLoaded_ = false;
  std::vector<KnowledgeNode> nodes_;
  QMap<qint64, StudentNodeState> mastery_;
  std::optional<QString> rootTitle_;
  AsyncListModel subtopics_;
  bool hasInsight_ = false;
  int insightLectureCount_ = 0;
  QStringList insightTerms_;
  QStringList insightSuggestions_;
};
