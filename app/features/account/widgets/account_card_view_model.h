#pragma once

#include "features/account/providers/account_state.h"
#include "shared/screen/screen_view_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// The account card of the Me tab: who is signed in (following accountControllerProvider, whose first
// read starts the restore of the last sign-in), or the ways to sign in and to register.
class AccountCardViewModel : public ScreenViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(QString initial READ initial NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

 public:
  explicit AccountCardViewModel(QObject* parent = nullptr);
  explicit AccountCardViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);

  bool signedIn() const;
  QString initial() const;
  QString title() const;
  QString subtitle() const;

  // Pushes the account page, the sign-in and the registration; their results are not used.
  Q_INVOKABLE void openAccount();
  Q_INVOKABLE void signIn();
  Q_INVOKABLE void registerAccount();

 signals:
  void changed();

 private:
  void init();
  AccountState state() const;
};
