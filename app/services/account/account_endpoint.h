#pragma once

#include <QLatin1String>
#include <QString>
#include <QUrl>

class PreferenceStore;

// The address of the account service: the full URL of its one endpoint ("…/api/index.php"). It is a
// setting, so a test server or a self-hosted copy can stand in; without one the maker's server is used.
// The member's password and token travel to this address, so only an https address with a host, or a
// plain http one on this computer (127.0.0.1, ::1, localhost), is ever taken from the setting.
class AccountEndpoint {
 public:
  static constexpr QLatin1String kDefaultUrl{"https://account.tallowin.app/api/index.php"};

  // The stored address (preference "account_service_url", white space around it trimmed) when it is usable, else the default. A stored
  // value that is not usable, or a store that cannot be read, gives the default with one "[account]" log
  // line that does not repeat the value.
  static QString load(const PreferenceStore& store);

  // https with a host, or http to 127.0.0.1, ::1 or localhost.
  static bool isUsable(const QUrl& url);
};
