#pragma once

#include "services/ai/ai_settings.h"
#include "services/ai/chatgpt_oauth_client.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AiSettingsNotifier;

// The AI settings screen ("/me/ai-settings"): the loaded settings as the page shows them (vendor and model
// lists, the base-URL, key and ChatGPT sections with their status lines), the three text fields, the
// key-obscured, testing and signing-in flags, and every flow of the page: choosing a vendor or a model,
// saving the base URL, saving and clearing the key, the connection test, the ChatGPT sign-in in the
// browser and with a device code, and the sign-out. The key field is never filled from the store and is
// emptied after a save and when the page goes away; a browser sign-in still waiting then is cancelled.
//
// Vendor rows: name, label, selected. Model rows: name, selected.
class AiSettingsViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool loading READ loading NOTIFY settingsChanged)
  Q_PROPERTY(QString error READ error NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList vendors READ vendors NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList models READ models NOTIFY settingsChanged)
  Q_PROPERTY(bool hasPresets READ hasPresets NOTIFY settingsChanged)
  Q_PROPERTY(QString modelHint READ modelHint NOTIFY settingsChanged)
  Q_PROPERTY(QString usingCustomModel READ usingCustomModel NOTIFY settingsChanged)
  Q_PROPERTY(bool compatible READ compatible NOTIFY settingsChanged)
  Q_PROPERTY(bool chatgpt READ chatgpt NOTIFY settingsChanged)
  Q_PROPERTY(bool baseUrlOk READ baseUrlOk NOTIFY settingsChanged)
  Q_PROPERTY(QString baseUrlStatus READ baseUrlStatus NOTIFY settingsChanged)
  Q_PROPERTY(QString keyHeading READ keyHeading NOTIFY settingsChanged)
  Q_PROPERTY(bool hasApiKey READ hasApiKey NOTIFY settingsChanged)
  Q_PROPERTY(QString keyStatus READ keyStatus NOTIFY settingsChanged)
  Q_PROPERTY(bool chatgptSignedIn READ chatgptSignedIn NOTIFY settingsChanged)
  Q_PROPERTY(QString chatgptStatus READ chatgptStatus NOTIFY settingsChanged)
  Q_PROPERTY(QString closingNote READ closingNote NOTIFY settingsChanged)
  Q_PROPERTY(QString apiKeyText READ apiKeyText WRITE setApiKeyText NOTIFY apiKeyTextChanged)
  Q_PROPERTY(QString customModelText READ customModelText WRITE setCustomModelText NOTIFY customModelTextChanged)
  Q_PROPERTY(QString baseUrlText READ baseUrlText WRITE setBaseUrlText NOTIFY baseUrlTextChanged)
  Q_PROPERTY(bool keyObscured READ keyObscured NOTIFY keyObscuredChanged)
  Q_PROPERTY(bool testing READ testing NOTIFY testingChanged)
  Q_PROPERTY(bool signingIn READ signingIn NOTIFY signingInChanged)

 public:
  explicit AiSettingsViewModel(QObject* parent = nullptr);
  explicit AiSettingsViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~AiSettingsViewModel() override;

  bool loading() const;
  QString error() const;
  QVariantList vendors() const;
  QVariantList models() const;
  bool hasPresets() const;
  QString modelHint() const;
  QString usingCustomModel() const;
  bool compatible() const;
  bool chatgpt() const;
  bool baseUrlOk() const;
  QString baseUrlStatus() const;
  QString keyHeading() const;
  bool hasApiKey() const;
  QString keyStatus() const;
  bool chatgptSignedIn() const;
  QString chatgptStatus() const;
  QString closingNote() const;

  QString apiKeyText() const { return apiKeyText_; }
  void setApiKeyText(const QString& text);
  QString customModelText() const { return customModelText_; }
  void setCustomModelText(const QString& text);
  QString baseUrlText() const { return baseUrlText_; }
  void setBaseUrlText(const QString& text);
  bool keyObscured() const { return keyObscured_; }
  bool testing() const { return testing_; }
  bool signingIn() const { return signingIn_; }

  Q_INVOKABLE void selectVendor(const QString& name);
  Q_INVOKABLE void selectModel(const QString& model);
  // The check-mark button and Enter in the custom-model field.
  Q_INVOKABLE void applyCustomModel();
  Q_INVOKABLE void saveUrl();
  Q_INVOKABLE void toggleKeyObscured();
  Q_INVOKABLE void saveKey();
  Q_INVOKABLE void clearKey();
  Q_INVOKABLE void testConnection();
  Q_INVOKABLE void signInInBrowser();
  Q_INVOKABLE void signInWithDeviceCode();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void back();

  // The flows behind the buttons, for tests.
  QCoro::Task<void> saveUrlFlow();
  QCoro::Task<void> saveKeyFlow();
  QCoro::Task<void> clearKeyFlow();
  QCoro::Task<void> testConnectionFlow();
  QCoro::Task<void> browserSignInFlow();
  QCoro::Task<void> deviceCodeSignInFlow();
  QCoro::Task<void> signOutFlow();

  // The device-code dialog's QML file below the module's root.
  static QString deviceCodeDialogFile();

 signals:
  void settingsChanged();
  void apiKeyTextChanged();
  void customModelTextChanged();
  void baseUrlTextChanged();
  void keyObscuredChanged();
  void testingChanged();
  void signingInChanged();

 private:
  const AiSettings* settings() const;
  std::shared_ptr<AiSettingsNotifier> notifier() const;
  // Opens an address in the browser; fails with ChatGptAuthException (`cannotOpenBrowser`) when it cannot.
  ChatGptOAuthClient::OpenUrl browserOpener() const;
  void setTesting(bool testing);
  void setSigningIn(bool signingIn);

  QString apiKeyText_;
  QString customModelText_;
  QString baseUrlText_;
  bool keyObscured_ = true;
  bool testing_ = false;
  bool signingIn_ = false;
  // A device-code sign-in is getting its code or opening the browser (before the signing-in flag is set).
  bool deviceCodeStarting_ = false;
};
