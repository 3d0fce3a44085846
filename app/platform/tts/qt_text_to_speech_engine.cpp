#include "platform/tts/qt_text_to_speech_engine.h"

#include <QLocale>
#include <QTextToSpeech>

#include <algorithm>
#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Qt's speech-dispatcher plug-in leaks inside libspeechd each time an engine is made or destroyed: a
// string of spd_open2 and the voice list of spd_list_synthesis_voices, a few hundred bytes. In a
// sanitized build LeakSanitizer disregards what is allocated on this thread while Qt makes or destroys an
// engine (docs/sanitizers.md); the stacks of these leaks pass through glib, which has no frame pointers,
// so a suppression by library name would not match them.
class QtEngineLeaksDisregarded {
 public:
#if defined(__SANITIZE_ADDRESS__)
  QtEngineLeaksDisregarded() { __lsan_disable(); }
  ~QtEngineLeaksDisregarded() { __lsan_enable(); }
#else
  QtEngineLeaksDisregarded() = default;
#endif
  QtEngineLeaksDisregarded(const QtEngineLeaksDisregarded&) = delete;
  QtEngineLeaksDisregarded& operator=(const QtEngineLeaksDisregarded&) = delete;
};

// log2 of value / normal, clamped to -1..1; nothing at or below 0 is slower than the slowest.
double doublingScale(double value, double normal) {
  if (!(value > 0)) return -1.0;
  return std::clamp(std::log2(value / normal), -1.0, 1.0);
}

// The named engine; without a name the first of speech-dispatcher and flite that is installed and does not
// fail at once (speech-dispatcher fails when no daemon can be reached or started), else Qt's default.
std::unique_ptr<QTextToSpeech> makeSpeech(const QString& engine) {
  [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
  if (!engine.isEmpty()) return std::make_unique<QTextToSpeech>(engine);
  const QStringList installed = QTextToSpeech::availableEngines();
  for (const QString& preferred : {QStringLiteral("speechd"), QStringLiteral("flite")}) {
    if (!installed.contains(preferred)) continue;
    auto speech = std::make_unique<QTextToSpeech>(preferred);
    if (speech->state() != QTextToSpeech::Error) return speech;
  }
  return std::make_unique<QTextToSpeech>();
}

}  // namespace

QtTextToSpeechEngine::QtTextToSpeechEngine(const QString& engine, QObject* parent)
    : TextToSpeechEngine(parent), speech_(makeSpeech(engine)) {
  QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
    if (state == QTextToSpeech::Speaking) {
      speaking_ = true;
      return;
    }
    if (state == QTextToSpeech::Error) {
      // The reason comes with errorOccurred, which Qt emits after this state; the Ready that may follow
      // an error is not the utterance's end.
      speaking_ = false;
      uttering_ = false;
      return;
    }
    if (state == QTextToSpeech::Ready && speaking_) {
      speaking_ = false;
      uttering_ = false;
      if (stopping_) {
        stopping_ = false;
        emit cancelled();
      } else {
        emit completed();
      }
    }
  });
  QObject::connect(speech_.get(), &QTextToSpeech::errorOccurred, this,
                   [this](QTextToSpeech::ErrorReason, const QString& message) {
                     speaking_ = false;
                     stopping_ = false;
                     uttering_ = false;
                     emit failed(message.isEmpty() ? QStringLiteral("The text-to-speech engine failed") : message);
                   });
}

QtTextToSpeechEngine::~QtTextToSpeechEngine() {
  [[maybe_unused]] const QtEngineLeaksDisregarded disregarded;
  speech_.reset();
}

QString QtTextToSpeechEngine::engineName() const { return speech_->engine(); }

double QtTextToSpeechEngine::qtRate(double rate) { return doublingScale(rate, kNormalRate); }

double QtTextToSpeechEngine::qtPitch(double pitch) { return doublingScale(pitch, 1.0); }

QCoro::Task<void> QtTextToSpeechEngine::setLanguage(QString tag) {
  speech_->setLocale(QLocale(tag.replace(QLatin1Char('-'), QLatin1Char('_'))));
  co_return;
}

QCoro::Task<void> QtTextToSpeechEngine::setSpeechRate(double rate) {
  speech_->setRate(qtRate(rate));
  co_return;
}

QCoro::Task<void> QtTextToSpeechEngine::setPitch(double pitch) {
  speech_->setPitch(qtPitch(pitch));
  co_return;
}

QCoro::Task<int> QtTextToSpeechEngine::speak(QString text) {
  if (speech_->state() == QTextToSpeech::Error) co_return 0;
  stopping_ = false;
  speech_->say(text);
  if (speech_->state() == QTextToSpeech::Error) co_return 0;
  uttering_ = true;
  co_return 1;
}

QCoro::Task<void> QtTextToSpeechEngine::stop() {
  if (!uttering_) co_return;
  uttering_ = false;
  if (speaking_) stopping_ = true;
  speech_->stop();
  co_return;
}
