// A test build of the worker's speaker-embedding mode: the real message loop with a scripted extractor
// in place of the CAM++ model (no such model can be had on the test machines). Built for the tests
// only, never shipped.
//
// Environment:
//   TALLOWIN_FAKE_SPEAKER_REFUSE  when set, making the extractor fails with this text
//   TALLOWIN_FAKE_SPEAKER_SCRIPT  comma-separated actions, one per request that reaches the extractor,
//                                 the last one repeating (default "echo"):
//                                   echo   the values {sample count, first sample, last sample}
//                                   none   no embedding
//                                   crash  a segmentation fault, as the library has with a wrong model
//   TALLOWIN_FAKE_INTERRUPTIBLE   when set, SIGUSR1 interrupts a waiting read or write (fake_signals.h)

#include "speaker_embedding_loop.h"

#include "fake_signals.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <stdexcept>

namespace {

class ScriptedExtractor final : public SpeakerExtractor {
 public:
  qint32 dimension() const override { return 3; }

  std::optional<std::vector<float>> embed(const std::vector<float>& samples) override {
    QStringList script = qEnvironmentVariable("TALLOWIN_FAKE_SPEAKER_SCRIPT").split(u',', Qt::SkipEmptyParts);
    if (script.isEmpty()) script << QStringLiteral("echo");
    const QString action = script.at(std::min<qsizetype>(requests_++, script.size() - 1));
    if (action == QLatin1String("crash")) std::raise(SIGSEGV);
    if (action == QLatin1String("none")) return std::nullopt;
    return std::vector<float>{static_cast<float>(samples.size()), samples.front(), samples.back()};
  }

 private:
  qsizetype requests_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  fake_worker::installInterruptHandler();
  return runSpeakerEmbeddingWorker([](const QString&) -> std::unique_ptr<SpeakerExtractor> {
    const QString refusal = qEnvironmentVariable("TALLOWIN_FAKE_SPEAKER_REFUSE");
    if (!refusal.isEmpty()) throw std::runtime_error(refusal.toStdString());
    return std::make_unique<ScriptedExtractor>();
  });
}
