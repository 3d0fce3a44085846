#include "features/me/presentation/whisper_probe.h"

#include "features/me/presentation/profile_settings_rules.h"
#include "l10n/l10n.h"
#include "services/speech/cloud/http_whisper_client.h"

#include <QNetworkAccessManager>

#include <exception>
#include <memory>

namespace whisper_probe {

QCoro::Task<WhisperProbeResult> _probeWhisperLargeV3(QString address) {
  const QString target = profile_settings_rules::probeAddress(address);
  // A "file:" or other address is never fetched, and a text that is no address never reaches the client.
  if (!profile_settings_rules::isProbeable(target)) co_return WhisperProbeResult{false, l10n::tr().enterValidUrl()};
  const auto client = std::make_shared<HttpWhisperClient>(HttpWhisperClient::_createClient(), target);
  std::exception_ptr failure;
  WhisperProbeResult result;
  try {
    auto probing = client->probe();
    result = co_await std::move(probing);
  } catch (...) {
    failure = std::current_exception();
  }
  client->close();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

}  // namespace whisper_probe
