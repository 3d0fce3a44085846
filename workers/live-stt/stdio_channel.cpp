/*
 * Moves frames over raw file descriptors, bypassing stdio buffering. A frame read from stdin is a
 * 4-byte length and then that many bytes; outgoing frames are written exactly as given.
 */
#include "stdio_channel.h"

#include "live_stt/live_stt_protocol.h"

#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// A pipe may deliver less than asked for: of 10 bytes, 4 may come first and 6 on the next pass. A
// count of 0 succeeds at once, which allows empty payloads.
bool readExact(char* target, quint32 count) {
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

}  // namespace

StdioChannel::StdioChannel() {
  std::fflush(stdout);
#if defined(_WIN32)
  _setmode(0, _O_BINARY);
  // The copy must be made before descriptor 1 is redirected, or frames would go to stderr.
  out_ = _dup(1);
  _setmode(out_, _O_BINARY);
  _dup2(2, 1);
#else
  out_ = ::dup(1);
  ::dup2(2, 1);
#endif
}

std::optional<QByteArray> StdioChannel::readPayload(bool& tooLarge) {
  tooLarge = false;
  char head[4];
  if (!readExact(head, 4)) return std::nullopt;
  const quint32 size = qFromLittleEndian<quint32>(head);
  // Checked before the allocation, so a corrupt length cannot request up to 4 GB.
  if (size > live_stt_protocol::kMaxPayloadBytes) {
    tooLarge = true;
    return std::nullopt;
  }
  QByteArray payload(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (!readExact(payload.data(), size)) return std::nullopt;
  return payload;
}

void StdioChannel::sendFrame(const QByteArray& frame) {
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
