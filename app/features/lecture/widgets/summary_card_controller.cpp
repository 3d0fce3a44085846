/*
 * Joins one summary card in QML to the lecture's data, a shared read-aloud service and an
 * assistant. The summary and segments come in through setters, and the display values are derived
 * from them on each read, so the change signals are what keeps QML current. Speech and the
 * hand-off run as coroutines started with runFlow, which can outlast the call that began them. The
 * card never edits its summary or moves the player itself: it emits signals and shows a new
 * summary once one is set.
 */
#include "features/lecture/widgets/summary_card_controller.h"

#include "features/lecture/widgets/task_assignment_rows.h"
#include "l10n/app_localizations_delegate.h"
#include "l10n/l10n.h"
#include "services/ai/chatgpt_assistant_provider.h"
#include "services/audio/playback_providers.h"

namespace {

// Speaks through the service, which it holds until the call has ended.
QCoro::Task<void> speakWith(std::shared_ptr<SummaryTtsService> service, QString language, QString text, double rate) {
  // The service and strings are taken by value, so they live in the coroutine's frame while it is
  // suspended; references to a caller's temporaries could dangle there.
  co_await service->speak(std::move(language), std::move(text), rate);
}

QCoro::Task<void> stopWith(std::shared_ptr<SummaryTtsService> service) { co_await service->stop(); }

}  // namespace

SummaryCardController::SummaryCardController(QObject* parent) : ScreenViewModel(parent) { init(); }

SummaryCardController::SummaryCardController(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  init();
}

SummaryCardController::~SummaryCardController() = default;

// Shared by both constructors. An existing service is followed at once, so a card created during
// speech shows the right button state.
void SummaryCardController::init() {
  // The service is built on first use (building it connects to the system's speech engine); one that
  // another card already built may be speaking now.
  if (container().exists(summaryTtsServiceProvider)) follow(read(summaryTtsServiceProvider));
  // Source labels are made in the interface language, so a language switch must make QML read them
  // again.
  connect(&l10n::InterfaceLanguage::instance(), &l10n::InterfaceLanguage::changed, this,
          &SummaryCardController::labelsChanged);
}

// Once set, tts_ is kept, so follow runs only once and its signals are not connected twice.
std::shared_ptr<SummaryTtsService> SummaryCardController::ttsService() {
  if (!tts_) follow(read(summaryTtsServiceProvider));
  return tts_;
}

// The service may already be speaking or waiting when the card joins, and those changes will not
// be signalled again; the two emits at the end make QML read the flags now. Both waiting signals
// lead to soundWaitingChanged because soundWaiting and waitingForSound share it.
void SummaryCardController::follow(const std::shared_ptr<SummaryTtsService>& service) {
  tts_ = service;
  connect(tts_.get(), &SummaryTtsService::speakingChanged, this, &SummaryCardController::speakingChanged);
  connect(tts_.get(), &SummaryTtsService::waitingChanged, this, &SummaryCardController::soundWaitingChanged);
  connect(tts_.get(), &SummaryTtsService::waitingForChanged, this, &SummaryCardController::soundWaitingChanged);
  emit speakingChanged();
  emit soundWaitingChanged();
}

// ---- inputs ----

void SummaryCardController::setSummary(std::optional<LectureSummaryResult> summary) {
  if (summary == summary_) return;
  summary_ = std::move(summary);
  emit summaryChanged();
  // tasks and sources notify with labelsChanged and not summaryChanged, so both signals are
  // needed.
  emit labelsChanged();
}

QVariant SummaryCardController::summaryAsVariant() const {
  return summary_ ? QVariant::fromValue(*summary_) : QVariant();
}

// Only a value holding exactly a LectureSummaryResult is taken; anything else, such as undefined,
// clears the summary.
void SummaryCardController::setSummaryFromVariant(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<LectureSummaryResult>()) {
    setSummary(value.value<LectureSummaryResult>());
  } else {
    setSummary(std::nullopt);
  }
}

void SummaryCardController::setSegments(const QVariantList& segments) {
  if (segments == segments_) return;
  segments_ = segments;
  emit segmentsChanged();
  // The source chips look up their segments here, so their labels and seekable flags may change
  // too.
  emit labelsChanged();
}

QList<summary_card::SegmentStart> SummaryCardController::segmentStarts() const {
  QList<summary_card::SegmentStart> starts;
  for (const QVariant& segment : segments_) {
    const QVariantMap row = segment.toMap();
    bool idOk = false;
    const qint64 id = row.value(QStringLiteral("segmentId")).toLongLong(&idOk);
    // An entry without a numeric segmentId is left out; otherwise it would pass as a segment with
    // id 0.
    if (idOk) starts.append({.id = id, .startMs = row.value(QStringLiteral("startMs")).toLongLong()});
  }
  return starts;
}

// ---- read-aloud ----

QString SummaryCardController::speedLabel() const { return summary_card::speedLabel(rate_); }

QVariantList SummaryCardController::speeds() const {
  QVariantList rows;
  for (const summary_card::ReadAloudSpeed& speed : summary_card::kSpeeds) {
    // The exact comparison of doubles works for a chosen speed because chooseSpeed copies the rate
    // from this same table.
    rows.append(QVariantMap{{QStringLiteral("label"), QString::fromUtf8(speed.label)},
                            {QStringLiteral("rate"), speed.rate},
                            {QStringLiteral("current"), speed.rate == rate_}});
  }
  return rows;
}

// These three flags read as false while no service is followed, so a binding to them does not
// build one.
bool SummaryCardController::speaking() const { return tts_ && tts_->speaking(); }

bool SummaryCardController::soundWaiting() const { return tts_ && tts_->waiting(); }

bool SummaryCardController::waitingForSound() const { return tts_ && tts_->waitingForSound(); }

// Text and locale tag both come from the summary's output language, not the interface language, so
// the words and the voice match.
QString SummaryCardController::readAloudText() const {
  if (!summary_) return {};
  const AppLanguage language = summary_card::ttsLanguage(summary_->outputLang());
  return summary_card::ttsText(*summary_, lookupAppLocalizations(language.locale));
}

QString SummaryCardController::readAloudLocale() const {
  return summary_card::speechLocaleTag(summary_card::ttsLanguage(summary_ ? summary_->outputLang() : QString()));
}

void SummaryCardController::chooseSpeed(int index) {
  if (index < 0 || index >= int(summary_card::kSpeeds.size())) return;
  const double rate = summary_card::kSpeeds[std::size_t(index)].rate;
  // Choosing the current speed again emits nothing, but still restarts a running speech below.
  if (rate != rate_) {
    rate_ = rate;
    emit rateChanged();
  }
  // speaking() is true only with a service followed, so tts_ is not null here.
  if (speaking()) runFlow(speakWith(tts_, readAloudLocale(), readAloudText(), rate_));
}

void SummaryCardController::toggleReadAloud() {
  const std::shared_ptr<SummaryTtsService> service = ttsService();
  // Stopping is checked before the text, so speech can still be stopped after the summary was
  // cleared.
  if (service->speaking()) {
    runFlow(stopWith(service));
    return;
  }
  const QString text = readAloudText();
  if (text.isEmpty()) return;
  runFlow(speakWith(service, readAloudLocale(), text, rate_));
}

// ---- sections ----

void SummaryCardController::selectSection(int section) {
  // Values outside 0 to 4 and the section already shown are ignored.
  if (section < 0 || section > 4 || section == section_) return;
  section_ = section;
  emit sectionChanged();
}

QString SummaryCardController::overview() const { return summary_ ? summary_->overview() : QString(); }
QStringList SummaryCardController::keyPoints() const { return summary_ ? summary_->keyPoints() : QStringList(); }
QStringList SummaryCardController::keywords() const { return summary_ ? summary_->keywords() : QStringList(); }
QStringList SummaryCardController::counterArguments() const {
  return summary_ ? summary_->counterArguments() : QStringList();
}
QStringList SummaryCardController::furtherReading() const {
  return summary_ ? summary_->furtherReading() : QStringList();
}

// The index starts again at 0 for each list, so a tile is identified by manual and index together.
// Two AI points and one manual point give (false, 0), (false, 1) and (true, 0), the pairs that
// removeExamPoint takes back.
QVariantList SummaryCardController::examPoints() const {
  QVariantList tiles;
  if (!summary_) return tiles;
  const auto add = [&tiles](const QStringList& points, bool manual) {
    for (int i = 0; i < points.size(); ++i) {
      tiles.append(QVariantMap{
          {QStringLiteral("manual"), manual}, {QStringLiteral("index"), i}, {QStringLiteral("text"), points[i]}});
    }
  };
  add(summary_->examPoints(), false);
  add(summary_->manualExamPoints(), true);
  return tiles;
}

QVariantMap SummaryCardController::tasks() const {
  return taskRowsValue(taskRows(summary_.value_or(LectureSummaryResult())));
}

QVariantList SummaryCardController::sources() const {
  QVariantList chips;
  if (!summary_) return chips;
  // Built once for all chips instead of once per source id.
  const QList<summary_card::SegmentStart> starts = segmentStarts();
  for (const qint64 id : summary_->sourceSegmentIds()) {
    const summary_card::SourceChip chip = summary_card::sourceChip(id, starts, l10n::tr());
    chips.append(QVariantMap{{QStringLiteral("id"), id},
                             {QStringLiteral("label"), chip.label},
                             {QStringLiteral("seekable"), chip.seekMs.has_value()}});
  }
  return chips;
}

// Works on a copy: the card's own summary stays as it is, and the tile disappears only when a
// shortened summary is set. No signal goes out if the rule returns nothing.
void SummaryCardController::removeExamPoint(bool manual, int index) {
  if (!summary_) return;
  const std::optional<LectureSummaryResult> shortened = summary_card::removeExamPoint(
      *summary_, manual ? summary_card::ExamPointList::manual : summary_card::ExamPointList::ai, index);
  if (shortened) emit examPointsUpdated(QVariant::fromValue(*shortened));
}

// The chip is worked out again from the segments held at the time of the tap, by the same rule
// that set its seekable flag.
void SummaryCardController::tapSource(qint64 id) {
  const summary_card::SourceChip chip = summary_card::sourceChip(id, segmentStarts(), l10n::tr());
  if (chip.seekMs) emit seekRequested(*chip.seekMs);
}

// ---- assistant ----

void SummaryCardController::openAssistant() { runFlow(handToAssistant()); }

// What is needed later is copied into locals before the wait, because the card may be gone when
// the assistant answers. After co_await no member is touched, and the context is asked whether it
// is still mounted before the snack bar is shown.
QCoro::Task<void> SummaryCardController::handToAssistant() {
  const std::shared_ptr<ViewContext> context = this->context();
  const std::shared_ptr<ChatGptAssistant> assistant = read(chatGptAssistantProvider);
  LectureSummaryResult summary = summary_.value_or(LectureSummaryResult());
  const AssistantOpenStatus status = co_await assistant->openWithKeyPoints(std::move(summary));
  if (context->mounted()) context->snacks()->showText(ChatGptAssistant::snackOf(status));
}
