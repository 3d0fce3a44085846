/*
 * Answers questions about a vendor (stored name, on-screen label, models to offer, hint) from the
 * enum value alone, mostly with one switch per question. The switches have no default branch, so a
 * compiler that checks them can point out a vendor added to the enum but not handled here. Looking
 * a vendor up by name and picking its default model build on the other functions instead of
 * repeating their tables.
 */
#include "services/ai/ai_vendor.h"

#include "l10n/l10n.h"

QString aiVendorName(AiVendor vendor) {
  switch (vendor) {
    // These strings are the stored form of the choice, so changing one would leave earlier saved
    // choices unrecognised by aiVendorFromName.
    case AiVendor::openai:
      return QStringLiteral("openai");
    case AiVendor::chatgptSubscription:
      return QStringLiteral("chatgptSubscription");
    case AiVendor::gemini:
      return QStringLiteral("gemini");
    case AiVendor::anthropic:
      return QStringLiteral("anthropic");
    case AiVendor::openaiCompatible:
      return QStringLiteral("openaiCompatible");
  }
  // Reaching this point is undefined behaviour, so a number cast to AiVendor must be one of the
  // enumerators.
  Q_UNREACHABLE();
}

std::optional<AiVendor> aiVendorFromName(const QString& name) {
  for (const AiVendor vendor : kAllAiVendors) {
    // Comparing with aiVendorName keeps both directions in step, but a vendor absent from
    // kAllAiVendors is never found. "gemini" matches on the third pass.
    if (aiVendorName(vendor) == name) return vendor;
  }
  return std::nullopt;
}

QString aiVendorLabel(AiVendor vendor) {
  switch (vendor) {
    case AiVendor::openai:
      return QStringLiteral("OpenAI");
    case AiVendor::chatgptSubscription:
      return l10n::tr().vendorChatgptSubscription();
    case AiVendor::gemini:
      return QStringLiteral("Google Gemini");
    case AiVendor::anthropic:
      return QStringLiteral("Anthropic Claude");
    case AiVendor::openaiCompatible:
      return l10n::tr().vendorOpenaiCompatible();
  }
  Q_UNREACHABLE();
}

QStringList aiVendorSuggestedModels(AiVendor vendor) {
  switch (vendor) {
    // The first entry of each list doubles as the vendor's default model, so reordering a list
    // changes the default.
    case AiVendor::openai:
      return {QStringLiteral("gpt-5.6-luna"), QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o"),
              QStringLiteral("gpt-4.1-mini")};
    case AiVendor::chatgptSubscription:
      return {QStringLiteral("gpt-5.5"), QStringLiteral("gpt-5.6-luna"), QStringLiteral("gpt-5.6-terra"),
              QStringLiteral("gpt-5.6-sol"), QStringLiteral("gpt-6-astra")};
    case AiVendor::gemini:
      return {QStringLiteral("gemini-2.0-flash"), QStringLiteral("gemini-1.5-flash"), QStringLiteral("gemini-1.5-pro")};
    case AiVendor::anthropic:
      return {QStringLiteral("claude-3-5-haiku-latest"), QStringLiteral("claude-3-5-sonnet-latest")};
    case AiVendor::openaiCompatible:
      return {};
  }
  Q_UNREACHABLE();
}

QString aiVendorDefaultModel(AiVendor vendor) {
  const QStringList models = aiVendorSuggestedModels(vendor);
  // first() must not be called on an empty list, which is what openaiCompatible yields.
  return models.isEmpty() ? QString() : models.first();
}

QString aiVendorCustomModelHint(AiVendor vendor) {
  switch (vendor) {
    case AiVendor::chatgptSubscription:
      return l10n::tr().modelHintChatgpt();
    case AiVendor::openaiCompatible:
      return l10n::tr().modelHintCompatible();
    case AiVendor::openai:
    case AiVendor::gemini:
    case AiVendor::anthropic:
      return l10n::tr().modelHintDefault();
  }
  Q_UNREACHABLE();
}
