#pragma once

// A speech provider whose listening stream the test feeds: every call is recorded by name, and
// `stream` is the stream of the last startListening.

#include "services/speech/speech_provider.h"
#include "services/speech/transcript_stream.h"

#include <QStringList>

#include <memory>

namespace test_support {

class ScriptedSpeechProvider final : public SpeechProvider {
 public:
  QStringList calls;
  std::shared_ptr<TranscriptStream> stream;

  QCoro::Task<void> initialize(QString language) override {
    calls << QStringLiteral("initialize ") + language;
    co_return;
  }
  std::shared_ptr<TranscriptStream> startListening() override {
    calls << QStringLiteral("start");
    stream = std::make_shared<TranscriptStream>();
    return stream;
  }
  QCoro::Task<void> stopListening() override {
    calls << QStringLiteral("stop");
    co_return;
  }
  QCoro::Task<void> pauseListening() override {
    calls << QStringLiteral("pause");
    co_return;
  }
  QCoro::Task<void> resumeListening() override {
    calls << QStringLiteral("resume");
    co_return;
  }
  QCoro::Task<void> setLanguage(QString language) override {
    calls << QStringLiteral("setLanguage ") + language;
    co_return;
  }
  QCoro::Task<void> dispose() override { co_return; }
};

}  // namespace test_support
