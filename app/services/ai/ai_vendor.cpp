#include "services/ai/ai_vendor.h"

QString aiVendorName(AiVendor vendor) {
  switch (vendor) {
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
  Q_UNREACHABLE();
}
