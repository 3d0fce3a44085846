#pragma once

#include "services/speech/stt_notice_kind.h"
#include "services/speech/transcript_event.h"

#include <QObject>
#include <QString>

// The broadcast stream of one listening session of a speech provider. Every connected listener receives
// the events sent after it connected; provider notices arrive as errors carrying a text ready for
// display and their kind. The provider closes the stream when listening ends; nothing is delivered after
// that.
class TranscriptStream : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Provider side: deliver an event, an error, or close the stream. After close these do nothing.
  void add(const TranscriptEvent& event);
  void addError(const QString& message, SttNoticeKind kind = SttNoticeKind::error);
  void close();

  bool isClosed() const { return closed_; }

 signals:
  void transcript(const TranscriptEvent& event);
  void error(const QString& message, SttNoticeKind kind);
  void done();

 private:
  bool closed_ = false;
};
