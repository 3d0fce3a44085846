// Engine and model ids as stored in the preferences, and the transcript stream of a listening session.

#include "services/speech/stt_engine.h"
#include "services/speech/transcript_stream.h"
#include "services/speech/whisper_model.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

TEST(SttEngineIds, ParseWithFallBack) {
  // The optional id keeps "nothing stored" apart from an empty string; both end at appleAnalyzer.
  // Several ids may share an engine: whisperHttp and whisperLargeV3 both read as whisperCloud.
  const struct {
    std::optional<QString> id;
    SttEngine engine;
  } cases[] = {
      {QStringLiteral("whisper"), SttEngine::whisper},
      {QStringLiteral("onDevice"), SttEngine::onDevice},
      {QStringLiteral("whisperCloud"), SttEngine::whisperCloud},
      {QStringLiteral("whisperHttp"), SttEngine::whisperCloud},
      {QStringLiteral("whisperLargeV3"), SttEngine::whisperCloud},
      {QStringLiteral("appleAnalyzer"), SttEngine::appleAnalyzer},
      {QStringLiteral("OnDevice"), SttEngine::appleAnalyzer},  // ids are case-sensitive
      {QStringLiteral(" whisper"), SttEngine::appleAnalyzer},
      {QString(), SttEngine::appleAnalyzer},
      {std::nullopt, SttEngine::appleAnalyzer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SttEngineX::fromId(c.id), c.engine) << c.id.value_or(QStringLiteral("<none>")).toStdString();
  }
}

// Two ids are also compared with literals, because a round trip alone would still pass if an id
// were renamed for writing and reading alike, while values already stored would stop matching.
TEST(SttEngineIds, EveryEngineReadsBackFromItsId) {
  EXPECT_EQ(SttEngineX::id(SttEngine::onDevice), QStringLiteral("onDevice"));
  EXPECT_EQ(SttEngineX::id(SttEngine::whisperCloud), QStringLiteral("whisperCloud"));
  // The list is written by hand, so a new engine has to be added here to be covered.
  for (SttEngine engine : {SttEngine::appleAnalyzer, SttEngine::whisper, SttEngine::whisperCloud, SttEngine::onDevice}) {
    EXPECT_EQ(SttEngineX::fromId(SttEngineX::id(engine)), engine);
  }
}

TEST(WhisperModelIds, ParseWithFallBack) {
  // The prefix is removed first and the rest compared without regard to case:
  // "openai_whisper-Medium" leaves "Medium", which is medium. "OPENAI_WHISPER-small" keeps its
  // prefix, matches no name and becomes base.
  const struct {
    std::optional<QString> id;
    WhisperModel model;
  } cases[] = {
      {QStringLiteral("small"), WhisperModel::small},
      {QStringLiteral("medium"), WhisperModel::medium},
      {QStringLiteral("base"), WhisperModel::base},
      {QStringLiteral("openai_whisper-Medium"), WhisperModel::medium},
      {QStringLiteral("openai_whisper-small"), WhisperModel::small},
      {QStringLiteral("SMALL"), WhisperModel::small},
      {QStringLiteral("OPENAI_WHISPER-small"), WhisperModel::base},  // the prefix is case-sensitive
      {QStringLiteral("xopenai_whisper-small"), WhisperModel::base},  // and only at the start
      {QStringLiteral("large"), WhisperModel::base},
      {QString(), WhisperModel::base},
      {std::nullopt, WhisperModel::base},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperModelX::fromId(c.id), c.model) << c.id.value_or(QStringLiteral("<none>")).toStdString();
  }
  for (WhisperModel model : {WhisperModel::base, WhisperModel::small, WhisperModel::medium}) {
    EXPECT_EQ(WhisperModelX::fromId(WhisperModelX::name(model)), model);
  }
}

TEST(TranscriptStream, DeliversUntilClosedThenNothing) {
  TranscriptStream stream;
  // The spies are attached before the first add, since a QSignalSpy records only what is emitted
  // after it was created.
  QSignalSpy transcripts(&stream, &TranscriptStream::transcript);
  QSignalSpy errors(&stream, &TranscriptStream::error);
  QSignalSpy done(&stream, &TranscriptStream::done);

  const TranscriptEvent final{QStringLiteral("hello"), true, 0.5, std::nullopt, false, 1200};
  stream.add(final);
  stream.add(TranscriptEvent::cycleResetEvent());
  stream.addError(QStringLiteral("Downloading the speech model"));
  stream.close();
  // Closing twice is allowed and must not announce the end again; done is counted once below.
  stream.close();
  // Additions after close are dropped silently, neither thrown nor delivered, so a late producer
  // needs no check of its own.
  stream.add(final);
  stream.addError(QStringLiteral("late"));

  // Asserted rather than expected, because the lines below index into the spy.
  ASSERT_EQ(transcripts.size(), 2);
  EXPECT_EQ(transcripts[0][0].value<TranscriptEvent>(), final);
  // A cycle reset arrives through the same signal as text, with empty text and not final, so a
  // listener has to look at cycleReset to tell it apart.
  const auto reset = transcripts[1][0].value<TranscriptEvent>();
  EXPECT_TRUE(reset.text.isEmpty());
  EXPECT_FALSE(reset.isFinal);
  EXPECT_TRUE(reset.cycleReset);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0][0].toString(), QStringLiteral("Downloading the speech model"));
  EXPECT_EQ(done.size(), 1);
  EXPECT_TRUE(stream.isClosed());
}

}  // namespace
