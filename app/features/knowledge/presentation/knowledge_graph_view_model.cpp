/*
 * Holds the state of one course's knowledge map for a QML screen and runs the actions started from
 * it. Choosing a course resets that state and listens to the course list, the nodes, the mastery
 * and the teacher insight; showMap joins nodes and mastery into rows whichever of the two arrives
 * first. Actions look a node up by id or start a coroutine, which checks after a wait that the
 * view is still mounted before it shows anything. Accepting or deleting a node does not edit the
 * rows here: the map changes when the node provider delivers a new list.
 */
#include "features/knowledge/presentation/knowledge_graph_view_model.h"

#include "core/language/language_utils.h"
#include "core/log_categories.h"
#include "core/router/routes.h"
#include "features/knowledge/presentation/knowledge_map_rules.h"
#include "features/knowledge/providers/knowledge_actions.h"
#include "l10n/l10n.h"
#include "models/course_providers.h"
#include "models/knowledge_providers.h"
#include "models/professor_model_writes.h"
#include "models/quiz_providers.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/ai_settings_store.h"
#include "services/consent/consent_store.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <exception>

namespace {

const QString kLectureChooser = QStringLiteral("features/knowledge/widgets/LectureChooserSheet.qml");
const QString kAiSettingsLocation = routes::aiSettings();

// The snack of a missing key, message, model or sign-in: its action opens the AI settings; it is timed
// like the others and goes once the AI settings show.
void showKeyMissing(const ViewContext& context, const QString& message) {
  // The action captures the port itself, not the context reference, because a tap can come long
  // after this call has returned.
  const std::shared_ptr<NavPort> nav = context.nav();
  context.snacks()->show({.text = message,
                          .style = SnackStyle::plain,
                          .actionLabel = l10n::tr().goToSettings(),
                          .onAction = [nav] { nav->push(kAiSettingsLocation); },
                          .pointsTo = kAiSettingsLocation});
}

// The result is the text QML sees in a leaf's "label". A new Kind needs its own case here, since
// running into Q_UNREACHABLE is undefined behaviour.
QString labelName(knowledge_map::LeafLabel::Kind kind) {
  switch (kind) {
    case knowledge_map::LeafLabel::Kind::none:
      return QStringLiteral("none");
    case knowledge_map::LeafLabel::Kind::mastery:
      return QStringLiteral("mastery");
    case knowledge_map::LeafLabel::Kind::pendingReview:
      return QStringLiteral("pendingReview");
  }
  Q_UNREACHABLE();
}

}  // namespace

KnowledgeGraphViewModel::KnowledgeGraphViewModel(QObject* parent)
    : ScreenViewModel(parent),
      subtopics_({QStringLiteral("nodeId"), QStringLiteral("title"), QStringLiteral("suggested"),
                  QStringLiteral("leaves")}) {
  // The row key is set before listening starts, because a listener may deliver rows while
  // listenToCourse is still running. Until a course is set, the id listened to is -1.
  keySubtopicRows();
  listenToCourse();
}

KnowledgeGraphViewModel::KnowledgeGraphViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent),
      subtopics_({QStringLiteral("nodeId"), QStringLiteral("title"), QStringLiteral("suggested"),
                  QStringLiteral("leaves")}) {
  keySubtopicRows();
  listenToCourse();
}

void KnowledgeGraphViewModel::keySubtopicRows() {
  // Keyed by node, so that a change of the map (the mastery arriving after the nodes, a point accepted)
  // updates the cards it touches and the other cards, their chips and the keyboard focus stay.
  subtopics_.setRowKey(QStringLiteral("nodeId"));
}

void KnowledgeGraphViewModel::setCourseId(qint64 courseId) {
  // Setting the same id again must not reach listenToCourse, which would clear a loaded map and
  // show it as loading.
  if (courseId == courseId_) return;
  courseId_ = courseId;
  emit courseIdChanged();
  listenToCourse();
}

void KnowledgeGraphViewModel::setCourseIdValue(const QVariant& courseId) {
  bool isNumber = false;
  // The conversion reports its success through isNumber. An absent argument or a text such as
  // "abc" leaves it false and gives -1, the value a new view model starts with.
  const qint64 id = courseId.toLongLong(&isNumber);
  setCourseId(isNumber ? id : -1);
}

// Moves the view model to courseId_. The old listeners are dropped and the state is reset before
// the new ones are added, because these may fire at once and a later reset would wipe what they
// delivered. The signals in between let QML drop the previous course's name, map and insight even
// if nothing new arrives yet.
void KnowledgeGraphViewModel::listenToCourse() {
  stopListening();
  nodesLoaded_ = false;
  nodes_.clear();
  mastery_.clear();
  rootTitle_.reset();
  subtopics_.setLoading();
  hasCourse_ = false;
  courseName_.clear();
  hasInsight_ = false;
  emit mapChanged();
  emit courseChanged();
  emit enablementChanged();
  emit insightChanged();

  const qint64 courseId = courseId_;
  const rx::ListenOptions now{.fireImmediately = true, .onError = {}};
  listen(
      coursesListProvider,
      [this, courseId](const rx::AsyncValue<std::vector<Course>>& courses) {
        const Course* course = courseIn(courses, courseId);
        const bool found = course != nullptr;
        const QString name = found ? course->name() : QString();
        // The course list also reports changes to other courses. Only a change of this course's
        // presence or name is passed on. A list that is loading or lacks the course gives no
        // course and an empty name, which disables both app bar actions.
        if (found == hasCourse_ && name == courseName_) return;
        hasCourse_ = found;
        courseName_ = name;
        emit courseChanged();
        emit enablementChanged();
      },
      now);
  listen(
      courseNodesProvider(courseId),
      [this](const rx::AsyncValue<std::vector<KnowledgeNode>>& nodes) {
        // The error is tested before the value. Clearing nodesLoaded_ also matters for the mastery
        // listener: with the flag still set, its next value would call showMap and replace the
        // error with an empty map.
        if (nodes.hasError()) {
          nodesLoaded_ = false;
          nodes_.clear();
          rootTitle_.reset();
          subtopics_.setError(nodes.errorMessage());
        } else if (const std::vector<KnowledgeNode>* list = nodes.valueOrNull()) {
          nodesLoaded_ = true;
          nodes_ = *list;
          showMap();
        } else {
          subtopics_.setLoading();
        }
        emit mapChanged();
      },
      now);
  // A value that only decorates the map: empty while it loads or when it failed.
  listen(
      courseMasteryProvider(courseId),
      [this](const rx::AsyncValue<QMap<qint64, StudentNodeState>>& mastery) {
        const QMap<qint64, StudentNodeState>* map = mastery.valueOrNull();
        mastery_ = map != nullptr && !mastery.hasError() ? *map : QMap<qint64, StudentNodeState>();
        // Mastery that arrives before the nodes is only stored; showMap picks it up once the nodes
        // are there. Drawing now would show a map without nodes in place of the loading state.
        if (nodesLoaded_) showMap();
      },
      now);
  listen(
      professorInsightProvider(courseId),
      [this](const rx::AsyncValue<std::optional<ProfessorInsightData>>& value) {
        const std::optional<ProfessorInsightData>* insight = value.valueOrNull();
        // Two kinds of absence are told apart here: a null pointer means the provider has no
        // value, an empty optional inside it means there is no insight for the course. Both hide
        // the insight and reset its fields.
        const bool shown = insight != nullptr && !value.hasError() && insight->has_value();
        hasInsight_ = shown;
        insightLectureCount_ = shown ? int((*insight)->stats().lectureCount()) : 0;
        insightTerms_ = shown ? (*insight)->stats().crossLectureTerms().mid(0, kShownTerms) : QStringList();
        insightSuggestions_ = shown ? (*insight)->suggestions() : QStringList();
        emit insightChanged();
      },
      now);
}

// Rebuilds the centre heading and the rows from nodes_ and mastery_, so it can be called after a
// change of either. Without nodes there is no root and no row, which together with nodesLoaded_
// makes empty() true.
void KnowledgeGraphViewModel::showMap() {
  const knowledge_map::Layout layout = knowledge_map::arrange(nodes_);
  rootTitle_ = layout.root ? std::optional<QString>(knowledge_map::rootHeading(*layout.root)) : std::nullopt;
  QList<QVariantMap> rows;
  for (const knowledge_map::Subtopic& subtopic : layout.subtopics) {
    QVariantList leaves;
    for (const KnowledgeNode& leaf : subtopic.leaves) {
      const knowledge_map::LeafLabel label = knowledge_map::leafLabel(leaf, mastery_);
      // These maps are part of the row comparison below, so a value shown in a leaf has to be in
      // here to cause an update. A percent going from "62%" to "63%" makes the rows differ; a
      // mastery change that rounds to the same percent does not.
      leaves.append(QVariantMap{
          {QStringLiteral("nodeId"), leaf.id()},
          {QStringLiteral("title"), leaf.title()},
          {QStringLiteral("suggested"), knowledge_map::isSuggested(leaf)},
          {QStringLiteral("timeText"), leaf.sourceMs() ? LanguageUtils::formatTimestamp(*leaf.sourceMs()) : QString()},
          {QStringLiteral("label"), labelName(label.kind)},
          {QStringLiteral("percent"), label.percent},
      });
    }
    rows.append(QVariantMap{{QStringLiteral("nodeId"), subtopic.node.id()},
                            {QStringLiteral("title"), subtopic.node.title()},
                            {QStringLiteral("suggested"), knowledge_map::isSuggested(subtopic.node)},
                            {QStringLiteral("leaves"), leaves}});
  }
  // The same rows again (a reload that changed nothing) keep the cards and the keyboard focus.
  if (subtopics_.loading() || !subtopics_.error().isEmpty() || rows != subtopics_.rows()) {
    subtopics_.setRows(std::move(rows));
  }
  emit mapChanged();
}

// Returns a copy, so a flow can keep its node while a reload replaces nodes_. The search covers
// the loaded nodes, also those the map does not draw.
std::optional<KnowledgeNode> KnowledgeGraphViewModel::nodeWithId(qint64 nodeId) const {
  for (const KnowledgeNode& node : nodes_) {
    if (node.id() == nodeId) return node;
  }
  return std::nullopt;
}

void KnowledgeGraphViewModel::setGenerating(bool generating) {
  if (generating_ == generating) return;
  generating_ = generating;
  emit generatingChanged();
  // canGenerate is computed from this flag, so its own signal must follow; QML would otherwise
  // keep the button's old state.
  emit enablementChanged();
}

void KnowledgeGraphViewModel::setAnalysing(bool analysing) {
  if (analysing_ == analysing) return;
  analysing_ = analysing;
  emit analysingChanged();
  emit enablementChanged();
}

// No check is needed before starting: generateFromLecture ends at once when a generation is
// running or there is no course.
void KnowledgeGraphViewModel::generate() { runFlow(generateFromLecture()); }

void KnowledgeGraphViewModel::analyze() { runFlow(analyzeProfessor()); }

void KnowledgeGraphViewModel::confirmNode(qint64 nodeId) {
  const std::optional<KnowledgeNode> node = nodeWithId(nodeId);
  // The id comes from a row on screen, and its node may be gone from nodes_ by the time of the
  // tap. Such a tap does nothing.
  if (!node) return;
  const std::shared_ptr<KnowledgeActions> actions = read(knowledgeActionsProvider);
  runFlow(actions->confirmNode(*node));
}

void KnowledgeGraphViewModel::deleteNode(qint64 nodeId) {
  const std::optional<KnowledgeNode> node = nodeWithId(nodeId);
  if (!node) return;
  const std::shared_ptr<KnowledgeActions> actions = read(knowledgeActionsProvider);
  runFlow(actions->deleteNode(*node));
}

void KnowledgeGraphViewModel::openLeaf(qint64 nodeId) {
  const std::optional<KnowledgeNode> node = nodeWithId(nodeId);
  if (node && node->sourceSegmentId()) runFlow(openLeafSource(*node));
}

void KnowledgeGraphViewModel::deleteAcceptedLeaf(qint64 nodeId) {
  const std::optional<KnowledgeNode> node = nodeWithId(nodeId);
  // Only accepted points pass. The removal itself goes through deleteNode, which looks the id up
  // again and takes the subtree along.
  if (node && !knowledge_map::isSuggested(*node)) deleteNode(nodeId);
}

void KnowledgeGraphViewModel::back() { context()->nav()->pop(); }

// The leaf is taken by value, so it lives in the coroutine's frame across the wait. Context and
// actions are fetched beforehand, and nothing after the wait uses the view model.
QCoro::Task<void> KnowledgeGraphViewModel::openLeafSource(KnowledgeNode leaf) {
  if (!leaf.sourceSegmentId()) co_return;
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<KnowledgeActions> actions = read(knowledgeActionsProvider);
  const std::optional<qint64> recordingId = co_await actions->recordingIdOfSegment(*leaf.sourceSegmentId());
  const std::optional<QString> location = knowledge_map::leafLocation(recordingId, leaf.sourceMs());
  if (location && context->mounted()) context->nav()->push(*location);
}

QCoro::Task<void> KnowledgeGraphViewModel::generateFromLecture() {
  if (generating_ || !hasCourse_) co_return;
  // The view model can be destroyed during any wait below. The QPointer then turns null, while the
  // shared context and actions stay alive. Course id and name are copied for the same reason, and
  // so that a change of course midway does not send the result to another course.
  const QPointer<KnowledgeGraphViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  rx::ProviderContainer& container = this->container();
  const std::shared_ptr<KnowledgeActions> actions = read(knowledgeActionsProvider);
  const qint64 courseId = courseId_;
  const QString courseName = courseName_;

  const std::vector<Recording> lectures = co_await container.future(courseLecturesProvider(courseId));
  if (!context->mounted()) co_return;
  if (lectures.empty()) {
    context->snacks()->showText(l10n::tr().courseHasNoLectures());
    co_return;
  }
  QVariantList choices;
  for (const Recording& lecture : lectures) {
    choices.append(QVariantMap{{QStringLiteral("id"), lecture.id()}, {QStringLiteral("title"), lecture.title()}});
  }
  NamedViewRequest chooser;
  chooser.name = kLectureChooser;
  chooser.arguments.insert(QStringLiteral("lectures"), choices);
  const std::shared_ptr<DialogPort> dialogs = context->dialogPort();
  const std::optional<QVariant> chosen = co_await dialogs->sheet(chooser);
  // No answer, an invalid variant and a null one all count as a dismissed chooser and end the flow
  // without a message.
  if (!chosen || !chosen->isValid() || chosen->isNull()) co_return;
  bool isNumber = false;
  const qint64 recordingId = chosen->toLongLong(&isNumber);
  if (!isNumber || !context->mounted()) co_return;
  const bool consent = co_await ConsentStore::ensureLlmConsent(*context);
  // The running flag is set only after the chooser and the consent, so two flows can both pass the
  // check at the top. This second check lets just the first one to get here go on.
  if (!consent || !context->mounted() || !self || self->generating_) co_return;

  self->setGenerating(true);
  std::exception_ptr failure;
  int count = 0;
  try {
    count = co_await actions->generateFromLecture(courseId, courseName, recordingId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (context->mounted()) {
    if (!failure) {
      context->snacks()->showText(l10n::tr().nodesGenerated(count));
    } else {
      try {
        // Rethrown to sort the failure by type: a missing key gets the snack that leads to the AI
        // settings, anything else its error text.
        std::rethrow_exception(failure);
      } catch (const AiKeyMissingException& missing) {
        showKeyMissing(*context, missing.message());
      } catch (...) {
        context->snacks()->showText(l10n::tr().generateFailed(rx::errorText(failure)));
      }
    }
  }
  if (self && context->mounted()) self->setGenerating(false);
}

QCoro::Task<void> KnowledgeGraphViewModel::analyzeProfessor() {
  if (analysing_ || !hasCourse_) co_return;
  const QPointer<KnowledgeGraphViewModel> self(this);
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<ProfessorModelWrites> writes = read(professorModelWritesProvider);
  const std::shared_ptr<AiSettingsStore> settings = read(aiSettingsStoreProvider);
  const qint64 courseId = courseId_;
  const QString courseName = courseName_;

  // A refusal does not end this flow, unlike the generation: it goes on with an empty model name
  // and consent false, and refreshes the statistics alone.
  const bool consent = co_await ConsentStore::ensureLlmConsent(*context);
  if (!context->mounted() || !self) co_return;
  self->setAnalysing(true);

  bool aiAnswered = false;
  std::optional<QString> keyMissing;
  std::exception_ptr failure;
  try {
    QString model;
    if (consent) {
      const AiSettings stored = co_await settings->load();
      model = stored.model();
    }
    // Only a missing key is caught here; other failures go to the outer catch. The handler just
    // notes the message, because C++ allows no co_await inside a handler, so the refresh without
    // the model has to follow after it.
    try {
      co_await writes->refresh(courseId, courseName, model, consent);
      aiAnswered = consent;
    } catch (const AiKeyMissingException& missing) {
      keyMissing = missing.message();
    }
    // Without a key the statistics are still refreshed, without suggestions.
    if (keyMissing) co_await writes->refresh(courseId, courseName, QString(), false);
  } catch (...) {
    failure = std::current_exception();
  }
  // Also reached when the refresh after a missing key fails; the statistics are then tried once
  // more. The first failure is kept, so the snack reports that one even if this fallback succeeds.
  if (failure) {
    // The statistics without the model; a failure of this fallback is only logged.
    try {
      co_await writes->refresh(courseId, courseName, QString(), false);
    } catch (...) {
      qCWarning(lcScreen).noquote() << "[screen] teacher statistics could not be refreshed:"
                                    << rx::errorText(std::current_exception());
    }
  }

  if (context->mounted()) {
    // The failure comes first because keyMissing can be set along with it. Without either,
    // aiAnswered picks the message: it is true only if the refresh with consent returned.
    if (failure) {
      context->snacks()->showText(l10n::tr().analyzeFailed(rx::errorText(failure)));
    } else if (keyMissing) {
      // Only the key snack: a later snack would replace it, and with it the way to the AI settings.
      showKeyMissing(*context, *keyMissing);
    } else {
      context->snacks()->showText(aiAnswered ? l10n::tr().professorUpdatedLlm() : l10n::tr().crossStatsUpdated());
    }
  }
  if (self && context->mounted()) self->setAnalysing(false);
}
