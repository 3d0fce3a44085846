#pragma once

#include "core/rx/rx.h"
#include "platform/platform_providers.h"
#include "platform/preference_store.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>

#include <memory>

// The user's consent to the three actions that send or keep other people's data: recording a class,
// sending transcript text to a language model and uploading a recording's audio for cloud
// transcription. Each flag lives in the preference store (keys in platform/preference_keys.h) and counts as given
// only when its key holds the boolean true. The store keeps no state of its own: every instance reads
// and writes the same keys, and failures of the preference store (PreferenceStoreError) reach the
// caller.
class ConsentStore {
 public:
  explicit ConsentStore(std::shared_ptr<PreferenceStore> preferences);

  QCoro::Task<bool> hasRecordingConsent();
  QCoro::Task<bool> hasLlmConsent();
  QCoro::Task<bool> hasCloudSttConsent();

  QCoro::Task<void> grantRecordingConsent();
  QCoro::Task<void> grantLlmConsent();

  // Withdraws the language-model and then the cloud-transcription consent; the recording consent stays.
  QCoro::Task<void> revokeAiConsents();

  // Asks for a consent where an action needs it. True at once when the flag is given (also when the
  // screen is being closed); otherwise false when the screen is no longer mounted; otherwise shows the
  // consent's dialog, which a tap outside does not close. Only the confirm button stores the flag and
  // gives true; cancel, or closing the dialog another way, gives false and stores nothing, so the next
  // action asks again. The context is read only up to the dialog; the answer is stored through the
  // preference store taken from it before.
  static QCoro::Task<bool> ensureRecordingConsent(const ViewContext& context);
  static QCoro::Task<bool> ensureLlmConsent(const ViewContext& context);
  static QCoro::Task<bool> ensureCloudSttConsent(const ViewContext& context);

 private:
  enum class Kind { recording, llm, cloudStt };

  static QCoro::Task<bool> ensure(Kind kind, const ViewContext& context);
  static ConfirmDialogRequest dialogFor(Kind kind);
  static QString keyOf(Kind kind);

  bool isGiven(Kind kind) const;
  void grant(Kind kind);

  std::shared_ptr<PreferenceStore> preferences_;
};

// The process's consent store over the shared preference store.
extern const rx::Provider<std::shared_ptr<ConsentStore>> consentStoreProvider;
