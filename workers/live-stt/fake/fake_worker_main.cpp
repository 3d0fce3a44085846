// A test build of the "live-stt" worker: the real message loop, the real sherpa-onnx runtime and Silero
// voice-activity detection, with a scripted decoder in place of the recogniser (no recogniser model can
// be had on the test machines). Built for the tests only, never shipped.
//
// Environment:
//   TALLOWIN_FAKE_DECODER_SCRIPT  comma-separated actions, one per decoded segment, the last one
//                                 repeating (default "echo"):
//                                   echo        "<language or auto> build <b> segment <n>"
//                                   text:<t>    the text <t>
//                                   throw       a decoding failure
//                                   hang        never returns
//                                   exit        ends the process with _Exit(-1), as the library does
//                                               (exit code 255 on Linux, -1 as QProcess reports it on
//                                               Windows)
//   TALLOWIN_FAKE_DECODER_REFUSE  comma-separated languages for which building a decoder fails
//   TALLOWIN_FAKE_MODEL_CHECK     when set, building a decoder reads the recogniser's files (tokens and
//                                 model files of the set's engine) as the library would parse them: each
//                                 must be a whole fixture model, a first line "fake-model <bytes>" naming
//                                 the file's own size; a missing, foreign or cut-off file is refused. (The
//                                 voice-activity model is always loaded by the real runtime.)
//   TALLOWIN_FAKE_READ_LOG        a file to which each decoder build appends one line per recogniser file
//                                 it reads (tokens and model files of the set's engine): its path and the
//                                 SHA-256 of what it read there
//   TALLOWIN_FAKE_INTERRUPTIBLE   when set, SIGUSR1 interrupts a waiting read or write (fake_signals.h)
//   TALLOWIN_FAKE_START           how building the first decoder goes wrong, before any file is read:
//                                   hang    never returns (the worker is never ready)
//                                   crash   aborts the process
//                                   killed  the process is killed (SIGKILL, as for lack of memory)
//                                   exit    _Exit(-1), as the library ends the process on a model file
//                                           it cannot read

#include "live_stt/live_stt_protocol.h"
#include "model_refused_error.h"
#include "segment_decoder.h"
#include "sherpa_runtime.h"
#include "worker_loop.h"

#include "fake_signals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

int decoderBuilds = 0;
int decodedSegments = 0;

QStringList environmentList(const char* name) {
  return qEnvironmentVariable(name).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

class ScriptedDecoder final : public SegmentDecoder {
 public:
  ScriptedDecoder(QString language, int build) : language_(std::move(language)), build_(build) {}

  QString decode(const std::vector<float>&) override {
    const int index = ++decodedSegments;
    QStringList script = environmentList("TALLOWIN_FAKE_DECODER_SCRIPT");
    if (script.isEmpty()) script << QStringLiteral("echo");
    const QString action = script.at(std::min<qsizetype>(index, script.size()) - 1);
    if (action == QLatin1String("throw")) throw std::runtime_error("scripted decoding failure");
    if (action == QLatin1String("hang")) {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (action == QLatin1String("exit")) std::_Exit(live_stt_protocol::kLibraryRefusalExitArgument);
    if (action.startsWith(QLatin1String("text:"))) return action.mid(5);
    return QStringLiteral("%1 build %2 segment %3")
        .arg(language_.isEmpty() ? QStringLiteral("auto") : language_)
        .arg(build_)
        .arg(index);
  }

 private:
  QString language_;
  int build_;
};

// Refuses a recogniser file that is not a whole fixture model (TALLOWIN_FAKE_MODEL_CHECK).
void checkFixtureModel(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw ModelRefusedError("cannot open the model file " + path.toStdString());
  const QByteArray head = file.readLine(64).trimmed();
  bool sized = false;
  const qint64 bytes = head.startsWith("fake-model ") ? head.mid(11).toLongLong(&sized) : 0;
  if (!sized || bytes != file.size()) throw ModelRefusedError("not a model file: " + path.toStdString());
}

std::unique_ptr<SegmentDecoder> buildScriptedDecoder(const SherpaRuntime&, const LiveSttPaths& paths,
                                                     const QString& language) {
  const QString start = qEnvironmentVariable("TALLOWIN_FAKE_START");
  if (start == QLatin1String("hang")) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (start == QLatin1String("crash")) std::abort();
  if (start == QLatin1String("exit")) std::_Exit(live_stt_protocol::kLibraryRefusalExitArgument);
#if defined(SIGKILL)
  if (start == QLatin1String("killed")) std::raise(SIGKILL);
#endif
  if (qEnvironmentVariableIsSet("TALLOWIN_FAKE_MODEL_CHECK")) {
    const QStringList files = paths.engine == LiveSttEngine::senseVoice
                                  ? QStringList{paths.senseVoiceModel, paths.tokens}
                                  : QStringList{paths.whisperEncoder, paths.whisperDecoder, paths.tokens};
    for (const QString& path : files) checkFixtureModel(path);
  }
  if (const QString log = qEnvironmentVariable("TALLOWIN_FAKE_READ_LOG"); !log.isEmpty()) {
    const QStringList files = paths.engine == LiveSttEngine::senseVoice
                                  ? QStringList{paths.senseVoiceModel, paths.tokens}
                                  : QStringList{paths.whisperEncoder, paths.whisperDecoder, paths.tokens};
    QFile out(log);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) {
      for (const QString& path : files) {
        QFile in(path);
        const QByteArray read = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        out.write(path.toUtf8() + ' ' + QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex() + '\n');
      }
    }
  }
  if (environmentList("TALLOWIN_FAKE_DECODER_REFUSE").contains(language)) {
    throw std::runtime_error("scripted refusal of language " + language.toStdString());
  }
  return std::make_unique<ScriptedDecoder>(language, ++decoderBuilds);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  fake_worker::installInterruptHandler();
  WorkerSetup setup;
  setup.runtimeLibrary = SherpaRuntime::libraryPathIn(QStringLiteral(TALLOWIN_DATA_DIR));
  setup.decoders = &buildScriptedDecoder;
  return runLiveSttWorker(setup);
}
