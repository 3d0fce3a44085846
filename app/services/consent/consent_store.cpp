/*
 * Maps each kind of consent to one preference key and one dialog, and routes the public calls
 * through three private helpers: isGiven, grant and ensure. The has and grant calls are coroutines
 * with no suspension point, so they do their work at once and a preference failure surfaces when
 * the returned task is awaited. The ensure calls are static and build their own store from the
 * context, so they need no instance.
 */
#include "services/consent/consent_store.h"

#include "l10n/l10n.h"
#include "platform/preference_keys.h"

ConsentStore::ConsentStore(std::shared_ptr<PreferenceStore> preferences) : preferences_(std::move(preferences)) {}

// A new Kind needs a case both here and in dialogFor. Falling past this switch is undefined
// behaviour in a release build, while dialogFor would return a request without title, body or
// confirm label.
QString ConsentStore::keyOf(Kind kind) {
  switch (kind) {
    case Kind::recording:
      return QLatin1String(preference_keys::kConsentClassroomRecording);
    case Kind::llm:
      return QLatin1String(preference_keys::kConsentLlmTranscript);
    case Kind::cloudStt:
      return QLatin1String(preference_keys::kConsentCloudSttAudio);
  }
  Q_UNREACHABLE();
}

ConfirmDialogRequest ConsentStore::dialogFor(Kind kind) {
  const AppLocalizations& t = l10n::tr();
  ConfirmDialogRequest request;
  request.cancelLabel = t.cancel();
  request.dismissOnTapOutside = false;
  switch (kind) {
    case Kind::recording:
      request.title = t.consentRecordingTitle();
      request.body = t.consentRecordingBody();
      request.confirmLabel = t.understandStartClass();
      break;
    case Kind::llm:
      request.title = t.consentLlmTitle();
      request.body = t.consentLlmBody();
      request.confirmLabel = t.agreeAndContinue();
      break;
    case Kind::cloudStt:
      request.title = t.consentCloudTitle();
      request.body = t.consentCloudBody();
      request.confirmLabel = t.agreeAndContinue();
      break;
  }
  return request;
}

bool ConsentStore::isGiven(Kind kind) const { return preferences_->getBool(keyOf(kind)) == std::optional<bool>(true); }

void ConsentStore::grant(Kind kind) { preferences_->setBool(keyOf(kind), true); }

QCoro::Task<bool> ConsentStore::hasRecordingConsent() { co_return isGiven(Kind::recording); }

QCoro::Task<bool> ConsentStore::hasLlmConsent() { co_return isGiven(Kind::llm); }

QCoro::Task<bool> ConsentStore::hasCloudSttConsent() { co_return isGiven(Kind::cloudStt); }

QCoro::Task<void> ConsentStore::grantRecordingConsent() {
  grant(Kind::recording);
  co_return;
}

QCoro::Task<void> ConsentStore::grantLlmConsent() {
  grant(Kind::llm);
  co_return;
}

QCoro::Task<void> ConsentStore::revokeAiConsents() {
  preferences_->remove(keyOf(Kind::llm));
  preferences_->remove(keyOf(Kind::cloudStt));
  co_return;
}

QCoro::Task<bool> ConsentStore::ensureRecordingConsent(const ViewContext& context) {
  return ensure(Kind::recording, context);
}

QCoro::Task<bool> ConsentStore::ensureLlmConsent(const ViewContext& context) { return ensure(Kind::llm, context); }

QCoro::Task<bool> ConsentStore::ensureCloudSttConsent(const ViewContext& context) {
  return ensure(Kind::cloudStt, context);
}

// The context is a reference, yet it need not outlive the first suspension: a QCoro task starts
// running when called, and all reads of the context come before the co_await.
QCoro::Task<bool> ConsentStore::ensure(Kind kind, const ViewContext& context) {
  // Everything needed after the dialog is taken from the context now: the screen may be gone by the
  // time the user answers.
  ConsentStore store(context.preferenceStore());
  if (store.isGiven(kind)) co_return true;
  if (!context.mounted()) co_return false;

  // The port and the request are locals of the coroutine, so both stay alive for as long as the
  // dialog is open.
  const std::shared_ptr<DialogPort> dialogs = context.dialogPort();
  const ConfirmDialogRequest request = dialogFor(kind);
  auto shown = dialogs->confirm(request);
  const std::optional<bool> answer = co_await std::move(shown);
  if (answer != std::optional<bool>(true)) co_return false;

  // If storing the flag throws, the caller gets the exception instead of true, so the action does
  // not go ahead on a consent that was not saved.
  store.grant(kind);
  co_return true;
}

const rx::Provider<std::shared_ptr<ConsentStore>> consentStoreProvider(
    "consentStoreProvider",
    [](rx::Ref& ref) { return std::make_shared<ConsentStore>(ref.watch(preferenceStoreProvider)); });
