// Feeds arbitrary bytes to the readers of the ChatGPT sign-in: as the stored session, as the sign-in
// server's token reply (JSON objects), and as the payload of the tokens in it. A stored session reads or
// fails with JsonFormatError and reads back equal from its own stored form; a token reply gives a usable
// session or fails with ChatGptAuthException; a token's identity never fails. Nothing else may escape,
// crash or leak.
#include "core/clock.h"
#include "services/ai/chatgpt_auth_exception.h"
#include "services/ai/chatgpt_identity.h"
#include "services/ai/chatgpt_session.h"
#include "services/ai/json_format_error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FixedClock : public Clock {
 public:
  qint64 epochMs() const override { return 1'700'000'000'000; }
  qint64 monotonicMs() const override { return 0; }
};

ChatGptOAuthSettings settings() {
  ChatGptOAuthSettings value;
  value.authClaim = QStringLiteral("https://api.openai.com/auth");
  value.profileClaim = QStringLiteral("https://api.openai.com/profile");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const ChatGptOAuthSettings oauth = settings();

  // The bytes as a whole token, and as the payload of one.
  (void)decodeChatGptIdentity(QString::fromUtf8(bytes), oauth);
  const QString token = QStringLiteral("e30.") +
                        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                        QStringLiteral(".sig");
  (void)decodeChatGptIdentity(token, oauth);

  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr,
                                                                    /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return 0;
  try {
    const ChatGptSession session = ChatGptSession::fromJson(json);
    if (ChatGptSession::fromJson(session.toJson()) != session) std::abort();
    (void)session.accountLabel();
  } catch (const JsonFormatError&) {
  }
  // The object as a token reply, with the bytes' payload as its access token when it has none.
  nlohmann::ordered_json reply = json;
  if (!reply.contains("access_token")) reply["access_token"] = token.toStdString();
  try {
    const ChatGptSession session = ChatGptSession::fromTokenResponse(reply, FixedClock(), oauth);
    if (!session.isUsable()) std::abort();
  } catch (const ChatGptAuthException&) {
  }
  return 0;
}
