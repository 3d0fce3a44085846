#pragma once

// Real recognition models and a real Whisper inference server for the opt-in tests and benchmarks. They
// are made outside CI (they take minutes and install packages) and named by environment variables:
//
//   TALLOWIN_LIVE_STT_MODEL_DIR  a folder with a Whisper set (tiny-encoder.int8.onnx, tiny-decoder.int8.onnx,
//                                tiny-tokens.txt as the model script makes them, or the base-* names of the
//                                shipped set) or a SenseVoice set (model.int8.onnx, tokens.txt); a
//                                whisper.cpp model (ggml-*.bin) beside them serves the real server
//   TALLOWIN_WHISPER_SERVER      the whisper.cpp server program (scripts/build-whisper-server.sh)
//
// Callers skip when a variable is not set. Nothing here uses gtest, so the benchmarks share it.

#include "live_stt/live_stt_engine.h"
#include "live_stt/live_stt_paths.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace test_support {

inline constexpr char kRealModelDirVariable[] = "TALLOWIN_LIVE_STT_MODEL_DIR";
inline constexpr char kWhisperServerVariable[] = "TALLOWIN_WHISPER_SERVER";

// One real model set and where its files lie.
struct RealModelSet {
  LiveSttEngine engine = LiveSttEngine::whisperBase;
  QString folder;
  // The recogniser language the tests speak to it: "en" for Whisper, empty (detect) for SenseVoice.
  QString language;
  // The set's file names as the worker's model folder holds them → the real files.
  QMap<QString, QString> files;
};

// The set in the folder named by TALLOWIN_LIVE_STT_MODEL_DIR. Nothing (and `why` says so) when the
// variable is not set; also nothing, with the missing files in `why`, when the folder holds no complete
// set, so that the caller can fail instead of skipping.
std::optional<RealModelSet> findRealModelSet(QString* why);

// Lays `set` out under `modelRoot` the way the application keeps a downloaded set (the engine's folder,
// the shipped file names, as links to the real files) with the Silero model `vadModel`. Returns the
// worker's paths inside it, or nothing with the reason in `why`.
std::optional<LiveSttPaths> layOutModelRoot(const RealModelSet& set, const QString& modelRoot, const QString& vadModel,
                                            QString* why);

// The whisper.cpp model (ggml-*.bin, the smallest) in `folder`; empty when there is none.
QString whisperCppModelIn(const QString& folder);

// The words of a transcript compared loosely: lower case, punctuation dropped, and number words from
// zero to twenty written as digits ("Nine." and "9" are both "9").
QStringList looseWords(const QString& text);
// The share of `expected`'s words (loosely) that occur among `heard`'s words, 0 to 1; 1 for no words.
double wordRecall(const QString& expected, const QString& heard);

// The whisper.cpp server as a child process on a free loopback port, killed when this object goes.
class WhisperServerProcess {
 public:
  WhisperServerProcess() = default;
  ~WhisperServerProcess();
  WhisperServerProcess(const WhisperServerProcess&) = delete;
  WhisperServerProcess& operator=(const WhisperServerProcess&) = delete;

  // Starts `program` with `model` on 127.0.0.1 and waits until the port takes connections (the model is
  // loaded before the server listens). False with the reason (and the server's output) in `why`.
  bool start(const QString& program, const QString& model, QString* why, int threads = 4);

  // Ends the server at once (SIGKILL), as a crash or a pulled plug would.
  void kill();

  quint16 port() const { return port_; }
  QString baseUrl() const;
  QProcess* process() const { return process_.get(); }

 private:
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
};

}  // namespace test_support
