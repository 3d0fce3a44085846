#pragma once

// Real recognition models and a real Whisper inference server for the opt-in tests and benchmarks. They
// are made outside CI (they take minutes and install packages) and named by environment variables:
//
//   TALLOWIN_LIVE_STT_MODEL_DIR  a folder with a Whisper set (tiny-encoder.int8.onnx, tiny-decoder.int8.onnx,
//                                tiny-tokens.txt as the model script makes them, or the base-* names of the
//                                shipped set) or a SenseVoice set (model.int8.onnx, tokens.txt); a
//                                whisper.cpp model (ggml-*.bin) beside them serves the real server
//   TALLOWIN_WHISPER_SERVER      the whisper.cpp server program (scripts/build-whisper-server.sh); its
//                                whisper-cli beside it gives the reference decode of the recall corpus
//   TALLOWIN_RECALL_CORPUS_DIR   where tests/speech/make_recall_corpus.sh keeps the recall corpus
//                                (default: tallowin-recall-corpus in the user's cache folder)
//
// Callers skip when a variable is not set. Nothing here uses gtest, so the benchmarks share it.

#include "live_stt/live_stt_engine.h"
#include "live_stt/live_stt_paths.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace test_support {

inline constexpr char kRealModelDirVariable[] = "TALLOWIN_LIVE_STT_MODEL_DIR";
inline constexpr char kWhisperServerVariable[] = "TALLOWIN_WHISPER_SERVER";
inline constexpr char kRecallCorpusVariable[] = "TALLOWIN_RECALL_CORPUS_DIR";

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

// ---- Scoring a transcript against what was said ----

// Simplified character → its Traditional form, from the single-character entries of the first section of
// the s2twp dictionary (the asset "assets/opencc/s2twp.txt"); empty when the file cannot be read.
QHash<QChar, QChar> traditionalCharacters(const QString& dictionaryPath);

// The units a transcript is scored in: its loose words (looseWords) for a language written with
// spaces; for Chinese ("zh") its letters and digits one by one, each in its Traditional form (from
// `traditional`), since Whisper writes Chinese in either script.
QStringList scoringUnits(const QString& text, const QString& language, const QHash<QChar, QChar>& traditional);
// Substitutions, deletions and insertions that turn `expected` into `heard` (Levenshtein distance).
qsizetype editDistance(const QStringList& expected, const QStringList& heard);
// The share of `expected` that `heard` keeps in the same order (longest common subsequence over the
// length of `expected`), 0 to 1; 1 when nothing is expected. A word heard twice counts once, and a
// single right keyword in a wrong sentence counts as one word of many.
double unitRecall(const QStringList& expected, const QStringList& heard);

// ---- The recall corpus ----

// One sentence of the corpus as one voice speaks it.
struct RecallSentence {
  QString language;  // "en", "es" or "zh"
  QString voice;     // the espeak-ng voice
  QString text;
  QString wavFile;   // 16 kHz mono 16-bit
  QByteArray pcm;    // the file's samples
};

// The folder of the recall corpus: TALLOWIN_RECALL_CORPUS_DIR, else tallowin-recall-corpus in the
// user's cache folder.
QString recallCorpusFolder();
// Runs `script` (tests/speech/make_recall_corpus.sh), which leaves a folder made from the same sentence
// lists as it is, then reads the corpus. Nothing, with the reason in `why`, when either fails.
std::optional<QList<RecallSentence>> loadRecallCorpus(const QString& script, const QString& folder, QString* why);

// The corpus's sentences of one voice as one recording: `leadMs` of silence, then each sentence followed by
// `pauseMs` of silence. `startsMs` receives where each sentence begins.
QByteArray recallRecording(const QList<RecallSentence>& sentences, int leadMs, int pauseMs, std::vector<qint64>* startsMs);
// The finals (start in ms, text) joined per sentence: a final belongs to the last sentence that began no
// later than `earlyMs` after the final's start. One text per sentence, empty where nothing was heard.
QStringList transcriptsPerSentence(const std::vector<qint64>& startsMs, const QList<QPair<qint64, QString>>& finals,
                                   qint64 earlyMs);

// whisper-cli beside the server named by TALLOWIN_WHISPER_SERVER; empty when there is none.
QString whisperCliProgram();
// The reference decode: whisper-cli with `model` decodes each file whole, greedily (one candidate, no
// temperature fallback: the search the worker's recogniser uses) in `language`. The texts in the order
// of `wavFiles`, or nothing with the reason in `why`.
std::optional<QStringList> referenceDecode(const QString& cli, const QString& model, const QString& language,
                                           const QStringList& wavFiles, QString* why, int threads = 3);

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
