/*
 * Offers the account state to QML without keeping a copy: each property getter reads the provider
 * afresh and passes the member to the card rules. Both constructors end in init, which ties the
 * two providers to the single changed signal, so a change of either makes bindings read all the
 * properties again.
 */
#include "features/account/widgets/account_card_view_model.h"

#include "core/language/locale_prefs_notifier.h"
#include "core/router/routes.h"
#include "features/account/providers/account_controller.h"
#include "features/account/widgets/account_card_rules.h"

AccountCardViewModel::AccountCardViewModel(QObject* parent) : ScreenViewModel(parent) { init(); }

AccountCardViewModel::AccountCardViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {
  init();
}

void AccountCardViewModel::init() {
  notifyOn(accountControllerProvider, &AccountCardViewModel::changed);
  // "Not signed in" is a message of the interface language: it follows a change of language.
  notifyOn(localePrefsProvider, &AccountCardViewModel::changed);
}

AccountState AccountCardViewModel::state() const { return read(accountControllerProvider); }

bool AccountCardViewModel::signedIn() const { return state().user().has_value(); }
// The temporary state lives until the end of the full expression, so the reference from user()
// stays valid during the call.
QString AccountCardViewModel::initial() const { return account_card::initial(state().user()); }
QString AccountCardViewModel::title() const { return account_card::title(state().user()); }
QString AccountCardViewModel::subtitle() const { return account_card::subtitle(state().user()); }

void AccountCardViewModel::openAccount() { context()->nav()->push(routes::account()); }
void AccountCardViewModel::signIn() { context()->nav()->push(routes::login()); }
void AccountCardViewModel::registerAccount() { context()->nav()->push(routes::registration()); }
