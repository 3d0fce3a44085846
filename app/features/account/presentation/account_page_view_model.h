#pragma once

#include "services/ai/chatgpt_session.h"
#include "shared/screen/screen_view_model.h"

#include <QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The account and privacy page: the member account (following accountControllerProvider: sign-out,
// deactivation with the password), the ChatGPT sign-in kept on this computer, the consents to send data
// to AI services, the privacy policy and terms of use, and the deletion of all local data.
//
// The ChatGPT session and the two consents are read when the page opens (`start`) and again after the AI
// settings page closes, after a ChatGPT sign-out and after withdrawing the consents; nothing else
// refreshes them while the page is shown.
class AccountPageViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY memberChanged)
  Q_PROPERTY(QString memberTitle READ memberTitle NOTIFY memberChanged)
  Q_PROPERTY(QString memberEmail READ memberEmail NOTIFY memberChanged)
  Q_PROPERTY(bool chatGptSignedIn READ chatGptSignedIn NOTIFY changed)
  Q_PROPERTY(QString chatGptSubtitle READ chatGptSubtitle NOTIFY changed)
  Q_PROPERTY(QString chatGptTrailing READ chatGptTrailing NOTIFY changed)
  Q_PROPERTY(bool llmConsent READ llmConsent NOTIFY changed)
  Q_PROPERTY(bool cloudConsent READ cloudConsent NOTIFY changed)
  Q_PROPERTY(QString consentSubtitle READ consentSubtitle NOTIFY changed)
  Q_PROPERTY(bool consentWithdrawable READ consentWithdrawable NOTIFY changed)
  Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
  Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
  Q_PROPERTY(QString termsOfUseUrl READ termsOfUseUrl CONSTANT)
  // Whether a page lies beneath this one, so that the back arrow (and Escape) can close it.
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

 public:
  explicit AccountPageViewModel(QObject* parent = nullptr);
  explicit AccountPageViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool signedIn() const;
  QString memberTitle() const;
  QString memberEmail() const;
  bool chatGptSignedIn() const { return chatGptSession_.has_value(); }
  QString chatGptSubtitle() const;
  QString chatGptTrailing() const;
  bool llmConsent() const { return llmConsent_; }
  bool cloudConsent() const { return cloudConsent_; }
  QString consentSubtitle() const;
  bool consentWithdrawable() const;
  bool deleting() const { return deleting_; }
  QString privacyPolicyUrl() const;
  QString termsOfUseUrl() const;
  bool canGoBack() const;

  // The page has opened: reads the ChatGPT session and the consents.
  Q_INVOKABLE void start();
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void logoutMember();
  Q_INVOKABLE void deleteMember();
  // Without a ChatGPT session: the AI settings page, then a new read; with one: the sign-out.
  Q_INVOKABLE void chatGptTapped();
  Q_INVOKABLE void revokeConsents();
  Q_INVOKABLE void open(const QString& url);
  Q_INVOKABLE void deleteAll();
  // The back arrow (or Escape): closes the page when a page lies beneath it.
  Q_INVOKABLE void back();

  QCoro::Task<void> reload();
  QCoro::Task<void> logoutMemberFlow();
  QCoro::Task<void> deleteMemberFlow();
  QCoro::Task<void> chatGptFlow();
  QCoro::Task<void> revokeConsentsFlow();
  QCoro::Task<void> openFlow(QString url);
  QCoro::Task<void> deleteAllFlow();

  // The feature dialog of the deactivation (its QML file below the module's root).
  static const QString kDeactivateDialog;

 signals:
  void memberChanged();
  void changed();

 private:
  void init();

  std::optional<ChatGptSession> chatGptSession_;
  bool llmConsent_ = false;
  bool cloudConsent_ = false;
  bool deleting_ = false;
};
