#pragma once

#include "features/me/presentation/learner_rules.h"
#include "services/speech/stt_engine.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

class LocalePrefsNotifier;

// The Me tab: the values of the three language rows (the languages in effect, rebuilt whenever the
// language preferences are written), the language pickers over LocalePrefsNotifier, the speech settings
// sheets (segment length, engine and then the Whisper model, the on-device speech model), and the ways
// to the AI settings and the account page.
class LearnerViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString appLanguage READ appLanguage NOTIFY changed)
  Q_PROPERTY(QString sttLanguage READ sttLanguage NOTIFY changed)
  Q_PROPERTY(QString aiLanguage READ aiLanguage NOTIFY changed)

 public:
  // Which language preference a picker writes.
  enum class LanguageKind { app, stt, ai };

  explicit LearnerViewModel(QObject* parent = nullptr);
  explicit LearnerViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  QString appLanguage() const { return texts().appValue; }
  QString sttLanguage() const { return texts().sttValue; }
  QString aiLanguage() const { return texts().aiValue; }
  LearnerLanguageTexts texts() const;

  Q_INVOKABLE void openAiSettings();
  Q_INVOKABLE void openAccount();
  Q_INVOKABLE void pickAppLanguage() { pickLanguage(LanguageKind::app); }
  Q_INVOKABLE void pickSttLanguage() { pickLanguage(LanguageKind::stt); }
  Q_INVOKABLE void pickAiLanguage() { pickLanguage(LanguageKind::ai); }
  Q_INVOKABLE void chooseSegmentLength();
  Q_INVOKABLE void chooseEngine();
  Q_INVOKABLE void openSpeechModel();

  // The flows behind the operations, for tests to await.
  QCoro::Task<void> languageFlow(LanguageKind kind);
  QCoro::Task<void> segmentLengthFlow();
  QCoro::Task<void> engineFlow();
  // What follows once the chosen `engine` is stored: the Whisper engine opens the Whisper-model sheet
  // (which stores the model chosen there); the other engines need nothing more.
  static QCoro::Task<void> afterEngineChosen(std::shared_ptr<ViewContext> view, SttEngine engine);
  QCoro::Task<void> speechModelFlow();

 signals:
  void changed();

 private:
  void pickLanguage(LanguageKind kind);
};
