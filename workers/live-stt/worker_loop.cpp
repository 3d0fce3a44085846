#include "worker_loop.h"

#include "live_stt/live_stt_protocol.h"
#include "sherpa_runtime.h"
#include "whisper_engine.h"

#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using namespace live_stt_protocol;

// Frames travel on a private copy of stdout; stdout itself is pointed at stderr so that anything a
// library prints can never break a frame.
class StdioChannel {
 public:
  StdioChannel() {
    std::fflush(stdout);
#if defined(_WIN32)
    _setmode(0, _O_BINARY);
    out_ = _dup(1);
    _setmode(out_, _O_BINARY);
    _dup2(2, 1);
#else
    out_ = ::dup(1);
    ::dup2(2, 1);
#endif
  }

  // The next frame's payload; nullopt at the end of stdin. `tooLarge` is set when the stream is broken.
  std::optional<QByteArray> readPayload(bool& tooLarge) {
    tooLarge = false;
    char head[4];
    if (!readExact(head, 4)) return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(head);
    if (size > kMaxPayloadBytes) {
      tooLarge = true;
      return std::nullopt;
    }
    QByteArray payload(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!readExact(payload.data(), size)) return std::nullopt;
    return payload;
  }

  void send(const FromWorker& message) {
    const QByteArray frame = encodeFrame(message);
    const char* data = frame.constData();
    qsizetype left = frame.size();
    while (left > 0) {
#if defined(_WIN32)
      const int written = _write(out_, data, static_cast<unsigned>(left));
#else
      const ssize_t written = ::write(out_, data, static_cast<size_t>(left));
#endif
      if (written < 0 && errno == EINTR) continue;  // a signal interrupted the write: nothing was lost
      if (written <= 0) std::_Exit(3);              // the owner is gone
      data += written;
      left -= written;
    }
  }

 private:
  static bool readExact(char* target, quint32 count) {
    while (count > 0) {
#if defined(_WIN32)
      const int got = _read(0, target, count);
#else
      const ssize_t got = ::read(0, target, count);
#endif
      if (got < 0 && errno == EINTR) continue;  // a signal interrupted the read: the stream goes on
      if (got <= 0) return false;
      target += got;
      count -= static_cast<quint32>(got);
    }
    return true;
  }

  int out_ = 1;
};

QString describe(const std::exception& error) { return QString::fromLocal8Bit(error.what()); }

}  // namespace

int runLiveSttWorker(const WorkerSetup& setup) {
  StdioChannel channel;
  bool tooLarge = false;
  const std::optional<QByteArray> first = channel.readPayload(tooLarge);
  if (!first) return tooLarge ? 2 : 1;
  const std::optional<ToWorker> init = decodeToWorker(*first);
  if (!init || !std::holds_alternative<Init>(*init)) {
    channel.send(Failed{QStringLiteral("the first message was not Init")});
    return 1;
  }

  std::unique_ptr<SherpaRuntime> runtime;
  std::unique_ptr<WhisperEngine> engine;
  try {
    const Init& start = std::get<Init>(*init);
    runtime = SherpaRuntime::load(setup.runtimeLibrary);
    engine = std::make_unique<WhisperEngine>(*runtime, start.paths, start.language, setup.decoders,
                                             [&channel](const LiveSttResult& result) { channel.send(result); });
  } catch (const std::exception& error) {
    channel.send(Failed{describe(error)});
    return 1;
  }
  channel.send(Ready{});

  for (;;) {
    const std::optional<QByteArray> payload = channel.readPayload(tooLarge);
    if (!payload) {
      engine->close();
      return tooLarge ? 2 : 0;
    }
    const std::optional<ToWorker> message = decodeToWorker(*payload);
    if (!message) {
      channel.send(Failed{QStringLiteral("malformed message")});
      engine->close();
      return 2;
    }
    bool closing = false;
    std::visit(Overloaded{
                   [&](const Init&) { channel.send(Failed{QStringLiteral("the worker has already started")}); },
                   [&](const Feed& feed) {
                     try {
                       engine->feed(feed.pcm, feed.byteOffset);
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                     channel.send(Processed{feed.pcm.size()});
                   },
                   [&](const SetLanguage& change) {
                     try {
                       engine->setLanguage(change.language);
                     } catch (const LanguageSwitchError& error) {
                       channel.send(LanguageFailed{change.language, describe(error)});
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                   },
                   [&](const Flush& flush) {
                     try {
                       engine->flush();
                     } catch (const std::exception& error) {
                       channel.send(Failed{describe(error)});
                     }
                     channel.send(Flushed{flush.id});
                   },
                   [&](const Close&) { closing = true; },
               },
               *message);
    if (closing) {
      engine->close();
      return 0;
    }
  }
}
