#pragma once

#include "core/clock.h"
#include "services/speech/cloud/http_whisper_result.h"
#include "services/speech/cloud/whisper_probe_result.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;

// The time limits of the client; tests shorten them.
struct HttpWhisperTimeouts {
  // Each request of the connection test, from sending to the answer's head.
  std::chrono::milliseconds probeRequest = std::chrono::seconds(6);
  // The TCP connect of the port check.
  std::chrono::milliseconds portConnect = std::chrono::seconds(3);
  // The connection of any request, from sending until the server has taken the first bytes.
  std::chrono::milliseconds connect = std::chrono::seconds(45);
  // A transcription, from sending the request until the answer's head has arrived.
  std::chrono::milliseconds inferenceHead = std::chrono::seconds(90);
  // A transcription's answer body: the longest silence between two of its parts. A server that stalls
  // after the head must not hold the caller for ever.
  std::chrono::milliseconds inferenceBodyIdle = std::chrono::seconds(90);
};

// A client of a self-hosted Whisper inference server: the connection test of the settings screen, the
// port check before the cloud live engine starts, and the transcription of one audio file.
//
// The base address is given by the owner (the setting is read elsewhere); without one, the built-in
// default `TranscriptionSettings::kDefaultWhisperHttpBaseUrl` is used. Calls are independent and may run
// at the same time; a failure leaves nothing behind, so the same client can be used again. A running call
// keeps what it needs alive, so the client may be destroyed while calls are still running.
class HttpWhisperClient {
 public:
  // The largest answer body read from the server.
  static constexpr qint64 kMaxAnswerBytes = 32LL * 1024 * 1024;
  // Kept-alive connections are closed after this long without a request.
  static constexpr int kIdleConnectionSeconds = 300;

  HttpWhisperClient(std::unique_ptr<QNetworkAccessManager> http, std::optional<QString> baseUrl = std::nullopt,
                    HttpWhisperTimeouts timeouts = {}, std::shared_ptr<const Clock> clock = Clock::system());
  ~HttpWhisperClient();

  HttpWhisperClient(const HttpWhisperClient&) = delete;
  HttpWhisperClient& operator=(const HttpWhisperClient&) = delete;

  // The HTTP client every user of this class passes in: the application's client with its trusted roots.
  // The client's connect limit and the idle limit of kept-alive connections are applied per request.
  static std::unique_ptr<QNetworkAccessManager> _createClient(QObject* parent = nullptr);

  // The inference endpoint of `baseUrl`, else of the client's base address, else of the default: the
  // address trimmed, every trailing "/" removed and "/inference" appended unless it already ends so.
  // Fails with std::invalid_argument when the result is not a valid address.
  QUrl inferenceUri(const std::optional<QString>& baseUrl = std::nullopt) const;

  // The connection test: GET "/health", then "/", on the server's scheme, host and port, each limited to
  // `probeRequest`; any answer below 500 passes. Network outcomes are results, never failures; only an
  // address that does not parse fails (before any request).
  QCoro::Task<WhisperProbeResult> probe();

  // Completes when the server's port accepts a TCP connection within `portConnect` (closed at once);
  // otherwise fails with WhisperStateError (`whisperCloudUnreachable` with host:port).
  QCoro::Task<void> ensureReachable(std::optional<QString> baseUrl = std::nullopt);

  // Sends the file for transcription in one multipart POST and reads the answer. A non-2xx answer fails
  // with HttpWhisperException; a time-out or a broken connection with WhisperStateError
  // (`whisperCloudTimeout`, a line break and the failure's text). Other failures reach the caller as
  // they are.
  QCoro::Task<HttpWhisperResult> transcribe(std::optional<QString> baseUrl, QString path, QString language,
                                            std::optional<QString> prompt = std::nullopt);

  // Closes the HTTP client: calls already running finish, later requests fail.
  void close();

  // host + ":" + port of an address; the port is the explicit one, else 443 for https and 80 otherwise.
  static QString hostPort(const QUrl& url);
  // The content type of an audio file's part, by its lower-cased extension.
  static QString audioContentType(const QString& path);

  struct State;

 private:
  std::shared_ptr<State> state_;
};
