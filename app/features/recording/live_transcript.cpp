/*
 * Turns recogniser results into a list of final lines with at most one draft at the end, and
 * queues the database writes those lines need. On-device text goes through the splitter into
 * `applySplit`, cloud text through `applyCloudFold`; both start from the session's current list,
 * queue a step per new final and publish a fresh list. `lastStartMs_` is shared by both paths and
 * dates the next line, with 0 meaning that none is begun. The queued steps run later, so they look
 * their line up again in the state by its start time instead of relying on a position. User edits
 * bypass the queue and write directly.
 */
#include "features/recording/live_transcript.h"

#include "core/log_categories.h"
#include "features/recording/cloud_fold.h"
#include "features/recording/recording_session_state_error.h"
#include "features/recording/session_failures.h"
#include "l10n/l10n.h"
#include "models/lecture_writes.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kUnknownSpeaker = QStringLiteral("Unknown");

// A span whose start is not before its end is asked for with this length.
constexpr qint64 kShortSpanMs = 800;

}  // namespace

LiveTranscript::LiveTranscript(rx::ProviderContainer& container, const Session& session, Show show,
                               RecordingSessionEnvironment::SpeakerOfSpan speakerOfSpan,
                               RecordingSessionEnvironment::CorrectGrammar correctGrammar)
    : writes_(container.read(lectureWritesProvider)),
      session_(session),
      show_(std::move(show)),
      speakerOfSpan_(std::move(speakerOfSpan)),
      correctGrammar_(std::move(correctGrammar)),
      lastSpeaker_(kUnknownSpeaker) {}

void LiveTranscript::reset() {
  splitter_.reset();
  lastStartMs_ = 0;
  lastSpeaker_ = kUnknownSpeaker;
}

void LiveTranscript::publish(QList<LiveTranscriptSegment> segments) {
  if (!ended()) show_(std::move(segments));
}

void LiveTranscript::onEvent(const TranscriptEvent& event, bool cloud) {
  // Tested before the text, so that a reset without text still reaches the splitter.
  if (event.cycleReset) {
    splitter_.beginNewCycle();
    return;
  }
  const QString text = event.text.trimmed();
  if (text.isEmpty()) return;
  if (cloud) {
    applyCloudFold(event);
    return;
  }
  if (event.isFinal) {
    splitter_.beginNewCycle();
    // The recogniser's own start time, when it gives one, takes precedence over the start noted
    // for the draft.
    if (event.startMs) lastStartMs_ = *event.startMs;
    // A final result is not split further: its whole text becomes one final line, and the empty
    // draft closes the open one.
    applySplit(SplitResult{QStringList{text}, QString(), std::nullopt}, event.confidence);
    return;
  }
  applySplit(splitter_.ingest(text, state().maxChars), event.confidence);
}

void LiveTranscript::forceSplit(bool cloud) {
  if (cloud) {
    foldDraftAsFinal();
    return;
  }
  if (!state().hasDraft() || state().segments.last().text.trimmed().isEmpty()) return;
  applySplit(splitter_.forceSplitComplete(), std::nullopt);
}

QCoro::Task<void> LiveTranscript::finish(bool cloud) {
  if (cloud) {
    foldDraftAsFinal();
  } else {
    // The flush must come before `drained()` is asked for, so that the writes of the last lines
    // are in the chain being waited for.
    applySplit(splitter_.flush(), std::nullopt);
  }
  QCoro::Task<void> drained = chain_.drained();
  co_await std::move(drained);
}

// Replaces the trailing draft by what the splitter made of it: first text that belongs to the
// previous final, then new finals, then the new draft. With `lastStartMs_` 4000, 9000 ms elapsed
// and two new finals, the first starts at 4000, the second at 9000, and a draft after them at 9000
// as well.
void LiveTranscript::applySplit(const SplitResult& result, std::optional<double> confidence) {
  QList<LiveTranscriptSegment> segments = state().segments;
  if (!segments.isEmpty() && !segments.last().isFinal) segments.removeLast();

  QStringList finals = result.finals;
  const QString attach = result.attach.value_or(QString()).trimmed();
  if (!attach.isEmpty()) {
    qsizetype lastFinal = -1;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
      if (segments.at(i).isFinal) {
        lastFinal = i;
        break;
      }
    }
    // A line the user has edited is not extended, so the text becomes a line of its own, placed
    // first because it was spoken before the other finals.
    if (lastFinal < 0 || segments.at(lastFinal).isUserEdited) {
      finals.prepend(attach);
    } else {
      const LiveTranscriptSegment old = segments.at(lastFinal);
      const bool blankBetween = old.text.endsWith(QLatin1Char(' ')) || attach.startsWith(QLatin1Char(' '));
      const QString joined = blankBetween ? old.text + attach : old.text + QLatin1Char(' ') + attach;
      segments[lastFinal] = old.copyWith({.text = joined});
      // The step gets the line as it was before the join; its start time is what finds the row
      // later.
      appendUpdateStep(old, joined);
    }
  }

  // Compares with every final in the list, whereas the cloud fold looks only at the last one.
  QSet<QString> existing;
  for (const LiveTranscriptSegment& segment : segments) {
    if (segment.isFinal) existing.insert(segment.text);
  }
  for (const QString& text : finals) {
    if (text.isEmpty() || existing.contains(text)) continue;
    const qint64 start = lastStartMs_ < 1 ? elapsedMs() : lastStartMs_;
    const LiveTranscriptSegment segment{std::nullopt, lastSpeaker_, start, text, true, false, false};
    segments.append(segment);
    appendStoreStep(segment, confidence);
    // The first final has used up the draft's start, so what follows is dated from now.
    lastStartMs_ = elapsedMs();
  }

  if (!result.draft.isEmpty()) {
    qint64 start = lastStartMs_;
    if (start == 0) {
      start = elapsedMs();
      lastStartMs_ = start;
    }
    segments.append(LiveTranscriptSegment{std::nullopt, lastSpeaker_, start, result.draft, false, false, false});
  } else {
    // Without a draft no line is begun, and the next text takes the time at which it arrives.
    lastStartMs_ = 0;
  }
  publish(segments);
}

void LiveTranscript::applyCloudFold(const TranscriptEvent& event) {
  const CloudFoldResult result = foldCloudTranscript(lastStartMs_, elapsedMs(), event, state().segments, lastSpeaker_);
  lastStartMs_ = result.lastStartMs;
  for (const LiveTranscriptSegment& segment : result.newFinals) appendStoreStep(segment, event.confidence);
  publish(result.segments);
}

// Sends the draft through the fold again as a final event, so it keeps its start and is dropped if
// it repeats the last final.
void LiveTranscript::foldDraftAsFinal() {
  if (!state().hasDraft() || state().segments.last().text.trimmed().isEmpty()) return;
  TranscriptEvent closing;
  closing.text = state().segments.last().text;
  closing.isFinal = true;
  applyCloudFold(closing);
}

// --- The ordered writes of final lines ---

void LiveTranscript::appendStoreStep(LiveTranscriptSegment segment, std::optional<double> confidence) {
  // The weak pointer lets a waiting step outlive the notifier without holding it, and the raw
  // `transcript` is used only after the lock succeeds. The lambda is no coroutine itself: it
  // passes its captures as parameters by value, which the coroutine keeps for as long as it runs,
  // even if the lambda is gone by then.
  chain_.append([owner = session_.weak_from_this(), transcript = this, segment, confidence] {
    return runStoreStep(owner, transcript, segment, confidence);
  });
}

void LiveTranscript::appendUpdateStep(LiveTranscriptSegment old, QString joined) {
  chain_.append([owner = session_.weak_from_this(), transcript = this, old, joined] {
    return runUpdateStep(owner, transcript, old, joined);
  });
}

// A step holds the notifier, and with it the transcript, while it runs; a notifier gone has nothing to write.
QCoro::Task<void> LiveTranscript::runStoreStep(Owner owner, LiveTranscript* transcript, LiveTranscriptSegment segment,
                                               std::optional<double> confidence) {
  const auto keep = owner.lock();
  if (!keep) co_return;
  // The exception ends here, so a failed line does not reach the chain.
  try {
    QCoro::Task<void> stored = transcript->storeSegment(segment, confidence);
    co_await std::move(stored);
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] storing a transcript line failed:"
                                     << sessionFailureText(std::current_exception());
  }
}

QCoro::Task<void> LiveTranscript::runUpdateStep(Owner owner, LiveTranscript* transcript, LiveTranscriptSegment old,
                                                QString joined) {
  const auto keep = owner.lock();
  if (!keep) co_return;
  try {
    QCoro::Task<void> updated = transcript->updateJoined(old, joined);
    co_await std::move(updated);
  } catch (...) {
    qCWarning(lcRecording).noquote() << "[recording] updating a transcript line failed:"
                                     << sessionFailureText(std::current_exception());
  }
}

// Asks for the speaker, inserts the row, then writes the new id and the speaker back into the line
// on the screen. The session can change during both waits, so the state is read again after the
// insert.
QCoro::Task<void> LiveTranscript::storeSegment(LiveTranscriptSegment segment, std::optional<double> confidence) {
  if (ended() || !state().recordingId) co_return;
  const qint64 recordingId = *state().recordingId;
  // Taken before the speaker is asked for, so that the wait does not lengthen the line.
  const qint64 endMs = elapsedMs();
  QString speaker = segment.speakerName;
  try {
    // A line that starts at 5000 with 5000 ms elapsed is asked for as 5000 to 5800; the row still
    // gets 5000 as its end.
    const qint64 spanEnd = segment.startMs < endMs ? endMs : segment.startMs + kShortSpanMs;
    QCoro::Task<std::optional<QString>> asked = speakerOfSpan_(recordingId, segment.startMs, spanEnd);
    const std::optional<QString> assigned = co_await std::move(asked);
    if (assigned) {
      speaker = *assigned;
      // Later lines and drafts begin with this speaker until another one is assigned.
      lastSpeaker_ = *assigned;
    }
  } catch (...) {
  }
  TranscriptSegmentsCompanion::InsertOptions options;
  options.speakerName = speaker;
  options.endMs = endMs;
  options.translatedText = QString();
  options.confidence = confidence.value_or(0.0);
  const TranscriptSegmentsCompanion row =
      TranscriptSegmentsCompanion::insert(recordingId, segment.startMs, segment.text, std::move(options));
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<qint64> insert = writes->addLiveSegment(row);
  const qint64 id = co_await std::move(insert);
  // The row is stored by now; only the update of the screen is left out.
  if (ended()) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  qsizetype match = -1;
  for (qsizetype i = 0; i < segments.size() && match < 0; ++i) {
    if (segments.at(i).startMs == segment.startMs && segments.at(i).text == segment.text) match = i;
  }
  // The text may have been joined or edited while the insert ran, so a final line with the same
  // start is accepted next.
  for (qsizetype i = 0; i < segments.size() && match < 0; ++i) {
    if (segments.at(i).isFinal && segments.at(i).startMs == segment.startMs) match = i;
  }
  if (match < 0) co_return;
  // Copies the line as it is now, which keeps a text changed in the meantime.
  segments[match] = segments.at(match).copyWith({.id = std::optional<qint64>(id), .speakerName = speaker});
  publish(segments);
}

QCoro::Task<void> LiveTranscript::updateJoined(LiveTranscriptSegment old, QString joined) {
  if (ended()) co_return;
  // `old` was copied when the join happened, often before its insert had filled the id. The
  // insert's step has run by now, so the current line with the same start is asked first.
  std::optional<qint64> id = old.id;
  for (const LiveTranscriptSegment& segment : state().segments) {
    if (segment.isFinal && segment.startMs == old.startMs) {
      if (segment.id) id = segment.id;
      break;
    }
  }
  if (!id) co_return;
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> written = writes->writeSegmentText(*id, joined);
  co_await std::move(written);
}

// --- The user's edits of final lines ---

QCoro::Task<void> LiveTranscript::updateSegmentText(qint64 id, QString text) {
  if (ended()) co_return;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) co_return;
  *it = it->copyWith({.text = trimmed, .isUserEdited = true, .isCorrecting = false});
  publish(segments);
  // Holds the notifier, and this object with it, until the write is done, even if the screen goes
  // away meanwhile.
  const auto keep = session_.shared_from_this();
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> written = writes->writeSegmentText(id, trimmed);
  co_await std::move(written);
}

QCoro::Task<void> LiveTranscript::deleteSegment(qint64 id) {
  if (ended()) co_return;
  QList<LiveTranscriptSegment> segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) co_return;
  segments.erase(it);
  publish(segments);
  const auto keep = session_.shared_from_this();
  const std::shared_ptr<LectureWrites> writes = writes_;
  QCoro::Task<void> removed = writes->removeSegment(id);
  co_await std::move(removed);
}

void LiveTranscript::setMarkCorrecting(qint64 id, bool correcting) {
  if (ended()) return;
  QList<LiveTranscriptSegment> segments = state().segments;
  for (LiveTranscriptSegment& segment : segments) {
    if (segment.isFinal && segment.id == id) segment = segment.copyWith({.isCorrecting = correcting});
  }
  publish(segments);
}

QCoro::Task<QString> LiveTranscript::previewCorrectSegment(qint64 id) {
  const QList<LiveTranscriptSegment>& segments = state().segments;
  const auto it = std::find_if(segments.begin(), segments.end(),
                               [id](const LiveTranscriptSegment& s) { return s.isFinal && s.id == id; });
  if (it == segments.end()) throw RecordingSessionStateError(l10n::tr().noSegmentToCorrect());
  // Copied before the line is marked, since marking publishes a new list and `it` points into the
  // current one.
  const QString text = it->text;
  const auto keep = session_.shared_from_this();
  setMarkCorrecting(id, true);
  QString corrected;
  try {
    QCoro::Task<QString> correction = correctGrammar_(state().sourceLang, text);
    corrected = co_await std::move(correction);
  } catch (...) {
    // The mark is taken off on failure too, or the line would go on showing as being corrected.
    setMarkCorrecting(id, false);
    throw;
  }
  setMarkCorrecting(id, false);
  co_return corrected;
}
