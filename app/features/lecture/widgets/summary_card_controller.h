#pragma once

#include "features/lecture/widgets/summary_card_rules.h"
#include "services/ai/lecture_summary_result.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class SummaryTtsService;

// The state and actions of one summary card of a lecture: the selected section (0 key points,
// 1 counter-arguments, 2 exam points, 3 further reading, 4 tasks) and the read-aloud rate, both fresh for
// every card; the read-aloud over the application's read-aloud service, whose speaking and waiting flags
// the card follows; the removal of exam points and the taps on source chips, which the card hands to the page
// as signals; and the hand-off of the key points to the ChatGPT web page, whose outcome shows as a snack
// bar while the card exists.
class SummaryCardController : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT

  // The summary the card shows (the page's `summary`), or undefined.
  Q_PROPERTY(QVariant summary READ summaryAsVariant WRITE setSummaryFromVariant NOTIFY summaryChanged)
  // The lecture's segments, each at least {segmentId, startMs}.
  Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentsChanged)

  Q_PROPERTY(int section READ section NOTIFY sectionChanged)
  Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
  Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY rateChanged)
  // The speeds in menu order, each {label, rate, current}.
  Q_PROPERTY(QVariantList speeds READ speeds NOTIFY rateChanged)
  Q_PROPERTY(bool speaking READ speaking NOTIFY speakingChanged)
  // Read-aloud was asked for and waits for the speech service or the sound system (a server that hangs);
  // the card says so until the speech starts, naming the sound system when that is what does not answer.
  Q_PROPERTY(bool soundWaiting READ soundWaiting NOTIFY soundWaitingChanged)
  Q_PROPERTY(bool waitingForSound READ waitingForSound NOTIFY soundWaitingChanged)
  // The read-aloud button works only when there is something to read.
  Q_PROPERTY(bool canReadAloud READ canReadAloud NOTIFY summaryChanged)

  Q_PROPERTY(QString overview READ overview NOTIFY summaryChanged)
  Q_PROPERTY(QStringList keyPoints READ keyPoints NOTIFY summaryChanged)
  Q_PROPERTY(QStringList keywords READ keywords NOTIFY summaryChanged)
  Q_PROPERTY(QStringList counterArguments READ counterArguments NOTIFY summaryChanged)
  Q_PROPERTY(QStringList furtherReading READ furtherReading NOTIFY summaryChanged)
  // The AI exam points then the manual ones, each {manual, index, text}.
  Q_PROPERTY(QVariantList examPoints READ examPoints NOTIFY summaryChanged)
  // The task list's value (taskRowsValue).
  Q_PROPERTY(QVariantMap tasks READ tasks NOTIFY labelsChanged)
  // One chip per source segment id in stored order, each {id, label, seekable}.
  Q_PROPERTY(QVariantList sources READ sources NOTIFY labelsChanged)

 public:
  explicit SummaryCardController(QObject* parent = nullptr);
  explicit SummaryCardController(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~SummaryCardController() override;

  const std::optional<LectureSummaryResult>& summaryValue() const { return summary_; }
  void setSummary(std::optional<LectureSummaryResult> summary);
  QVariantList segments() const { return segments_; }
  void setSegments(const QVariantList& segments);

  int section() const { return section_; }
  double rate() const { return rate_; }
  QString speedLabel() const;
  QVariantList speeds() const;
  bool speaking() const;
  bool soundWaiting() const;
  bool waitingForSound() const;
  // The text read aloud, in the words of the read-aloud language.
  QString readAloudText() const;
  // The speech engine's locale tag for the read-aloud language ("zh-TW").
  QString readAloudLocale() const;
  bool canReadAloud() const { return !readAloudText().isEmpty(); }

  QString overview() const;
  QStringList keyPoints() const;
  QStringList keywords() const;
  QStringList counterArguments() const;
  QStringList furtherReading() const;
  QVariantList examPoints() const;
  QVariantMap tasks() const;
  QVariantList sources() const;

  // A section chip was tapped (also the selected one).
  Q_INVOKABLE void selectSection(int section);
  // A row of the speed menu: stores its rate; while the service speaks, reads again from the start at
  // that rate.
  Q_INVOKABLE void chooseSpeed(int index);
  // The read-aloud button: stops while speaking, else reads the text aloud.
  Q_INVOKABLE void toggleReadAloud();
  // A tile's remove button: hands the summary without that exam point to `examPointsUpdated`.
  Q_INVOKABLE void removeExamPoint(bool manual, int index);
  // A source chip: asks to seek to its segment's start when the lecture has that segment.
  Q_INVOKABLE void tapSource(qint64 id);
  // The assistant chip.
  Q_INVOKABLE void openAssistant();

 signals:
  void summaryChanged();
  void segmentsChanged();
  void sectionChanged();
  void rateChanged();
  void speakingChanged();
  void soundWaitingChanged();
  void labelsChanged();
  // The page stores this summary (an exam point was removed).
  void examPointsUpdated(const QVariant& summary);
  // The page seeks its player to this position.
  void seekRequested(qint64 ms);

 private:
  void init();
  // The read-aloud service, read (and followed) on first use.
  std::shared_ptr<SummaryTtsService> ttsService();
  void follow(const std::shared_ptr<SummaryTtsService>& service);
  QList<summary_card::SegmentStart> segmentStarts() const;
  QCoro::Task<void> handToAssistant();

  QVariant summaryAsVariant() const;
  void setSummaryFromVariant(const QVariant& value);

  std::optional<LectureSummaryResult> summary_;
  QVariantList segments_;
  int section_ = 0;
  double rate_ = summary_card::kInitialRate;
  std::shared_ptr<SummaryTtsService> tts_;
};
