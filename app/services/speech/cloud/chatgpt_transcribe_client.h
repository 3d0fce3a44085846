#pragma once

#include "core/clock.h"
#include "services/ai/ai_api_hosts.h"
#include "services/speech/cloud/http_whisper_result.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The limits and the pause seam of the client; the defaults are the product's, tests shorten them.
struct ChatGptTranscribeOptions {
  std::chrono::milliseconds sendTimeout = std::chrono::seconds(180);  // request started → whole body sent
  std::chrono::milliseconds readTimeout = std::chrono::seconds(180);  // body sent → whole answer read
  qint64 maxReplyBytes = 8 * 1024 * 1024;
  std::shared_ptr<Sleeper> sleeper = Sleeper::real();
};

// Sends one audio file to the transcription endpoint of the ChatGPT backend with the user's sign-in.
//
// The request carries the access token, so it goes only over https (plain http only to a loopback
// address, a test or proxy on this computer) and never follows a redirect: a 3xx is a status like any
// other refusal. Up to three attempts, with pauses of 2 s and 4 s: a refusal below 500 ends the call at
// once, a server error (500 and above) and a failure without an answer (time-out, broken or refused
// connection) are tried again. Holds its HTTP client and nothing else; calls are independent.
class ChatGptTranscribeClient {
 public:
  // The largest file the backend takes in one request.
  static constexpr qint64 kMaxFileBytes = 25'000'000;
  // The longest error detail taken from an answer body that is not a JSON error object.
  static constexpr qsizetype kMaxDetailLength = 300;

  explicit ChatGptTranscribeClient(std::shared_ptr<QNetworkAccessManager> client = nullptr,
                                   QUrl host = AiApiHosts::defaults().chatGpt, ChatGptTranscribeOptions options = {});

  // The text of the file (`segments` always empty). `language` "" or "auto" is not sent; `prompt` is sent
  // trimmed when not blank. Failures: FileSttError (`audioTooLarge` before any request,
  // `chatgptTranscribeConnFailed` after three attempts without an answer), ChatGptTranscribeException (the
  // backend's refusal), AiChatException (`enterValidApiUrlFirst`: the host may not receive the token), and
  // the JSON reader's errors of HttpWhisperResult::parse.
  QCoro::Task<HttpWhisperResult> transcribe(QString accessToken, QString accountId, QString path, QString language,
                                            std::optional<QString> prompt = std::nullopt);

  // The endpoint under the backend's host.
  static QUrl transcribeUrl(const QUrl& host);
  // Whether the token may be sent to `url`: https, or http to a loopback address or "localhost".
  static bool tokenTransportAllowed(const QUrl& url);
  // The content type of the file part by the lower-cased extension; audio/wav for any other.
  static QString audioContentType(const QString& path);
  // The error detail of a refusal's body: "error"."message" of a JSON object whose "error" is an object,
  // else its "detail" when "error" is not an object; otherwise the trimmed body cut to 300 units.
  static QString errorDetail(const QString& body);

 private:
  QCoro::Task<HttpWhisperResult> sendOnce(const QUrl& url, const QString& accessToken, const QString& accountId,
                                          const QString& path, const QString& language, const QString& prompt);

  std::shared_ptr<QNetworkAccessManager> client_;
  QUrl host_;
  ChatGptTranscribeOptions options_;
};
