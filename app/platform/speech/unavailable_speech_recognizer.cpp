/*
 * Stands in for a missing recogniser: preparing it reports false without calling either callback,
 * stopping does nothing, and listening throws.
 */
#include "platform/speech/unavailable_speech_recognizer.h"

#include <stdexcept>

QCoro::Task<bool> UnavailableSpeechRecognizer::initialize(std::function<void(const QString&)>,
                                                          std::function<void(const QString&)>) {
  co_return false;
}

QCoro::Task<QStringList> UnavailableSpeechRecognizer::localeIds() { co_return QStringList(); }

QCoro::Task<void> UnavailableSpeechRecognizer::listen(SystemListenOptions) {
  throw std::runtime_error("no system speech recogniser on this platform");
  // Needed for the function to be a coroutine, whose task carries the exception.
  co_return;
}

QCoro::Task<void> UnavailableSpeechRecognizer::stop() { co_return; }

std::shared_ptr<SystemSpeechRecognizer> SystemSpeechRecognizer::system() {
  // Made on the first call and shared by later ones.
  static const std::shared_ptr<SystemSpeechRecognizer> recognizer = std::make_shared<UnavailableSpeechRecognizer>();
  return recognizer;
}
