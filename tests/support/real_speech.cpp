/*
 * Finds real speech models on disk, builds recordings of known sentences and scores what a
 * recogniser heard against what was said. A set from findRealModelSet goes to layOutModelRoot,
 * which links it under the names the worker expects. On the corpus side, loadRecallCorpus feeds
 * recallRecording, whose start times let transcriptsPerSentence assign finals back to sentences;
 * scoringUnits then cuts both texts into the lists that editDistance and unitRecall compare. The
 * whisper.cpp helpers run its programs as child processes. Functions that can fail put the reason
 * in `why`, which they write without a null check.
 */
#include "support/real_speech.h"

#include "services/speech/models/live_stt_model.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace test_support {

namespace {

// The real file for each name of the engine's set (all but the Silero model, which comes from the
// build): `prefix` is the Whisper size the folder's files are named after.
// The full-precision files are taken when the folder has them: the int8 form of tiny mishears espeak-ng's
// short sentences ("Let your start to hide." for "The lecture starts at nine"), the fp32 form does not.
QMap<QString, QString> whisperFiles(const QDir& folder, const QString& prefix) {
  // Falls back to the int8 path without checking it, so when both forms are absent missingOf
  // reports the int8 name.
  const auto pick = [&](const QString& part) {
    const QString full = folder.filePath(prefix + QStringLiteral("-") + part + QStringLiteral(".onnx"));
    return QFileInfo(full).isFile() ? full
                                    : folder.filePath(prefix + QStringLiteral("-") + part + QStringLiteral(".int8.onnx"));
  };
  // The keys stay the engine's base-* int8 names even when the values point at tiny or
  // full-precision files; layOutModelRoot looks files up by these keys.
  return {{QStringLiteral("base-encoder.int8.onnx"), pick(QStringLiteral("encoder"))},
          {QStringLiteral("base-decoder.int8.onnx"), pick(QStringLiteral("decoder"))},
          {QStringLiteral("base-tokens.txt"), folder.filePath(prefix + QStringLiteral("-tokens.txt"))}};
}

// Walks the map's values, the real paths, so the message built from them shows where each file was
// looked for.
QStringList missingOf(const QMap<QString, QString>& files) {
  QStringList missing;
  for (const QString& file : files) {
    if (!QFileInfo(file).isFile()) missing << file;
  }
  return missing;
}

}  // namespace

std::optional<RealModelSet> findRealModelSet(QString* why) {
  const QString folder = qEnvironmentVariable(kRealModelDirVariable);
  if (folder.isEmpty()) {
    *why = QStringLiteral("%1 names no model folder").arg(QLatin1String(kRealModelDirVariable));
    return std::nullopt;
  }
  const QDir dir(folder);
  RealModelSet set;
  set.folder = folder;
  // This one file decides the engine. A folder with model.int8.onnx but no tokens.txt is reported
  // as an incomplete SenseVoice set and never tried as Whisper.
  if (QFileInfo::exists(dir.filePath(QStringLiteral("model.int8.onnx")))) {
    set.engine = LiveSttEngine::senseVoice;
    set.files = {{QStringLiteral("model.int8.onnx"), dir.filePath(QStringLiteral("model.int8.onnx"))},
                 {QStringLiteral("tokens.txt"), dir.filePath(QStringLiteral("tokens.txt"))}};
  } else {
    set.engine = LiveSttEngine::whisperBase;
    set.language = QStringLiteral("en");
    // Either form of the tiny encoder selects tiny, so tiny wins when a folder holds both sizes.
    // With no tiny encoder the prefix is base, and an empty folder is reported as lacking the base
    // files.
    const bool tiny = QFileInfo::exists(dir.filePath(QStringLiteral("tiny-encoder.int8.onnx"))) ||
                      QFileInfo::exists(dir.filePath(QStringLiteral("tiny-encoder.onnx")));
    set.files = whisperFiles(dir, tiny ? QStringLiteral("tiny") : QStringLiteral("base"));
  }
  const QStringList missing = missingOf(set.files);
  if (!missing.isEmpty()) {
    *why = QStringLiteral("the model folder lacks: ") + missing.join(QStringLiteral(", "));
    return std::nullopt;
  }
  return set;
}

std::optional<LiveSttPaths> layOutModelRoot(const RealModelSet& set, const QString& modelRoot, const QString& vadModel,
                                            QString* why) {
  const QDir folder(QDir(modelRoot).filePath(LiveSttModel::folderName(set.engine)));
  if (!QDir().mkpath(folder.path())) {
    *why = QStringLiteral("cannot create ") + folder.path();
    return std::nullopt;
  }
  QMap<QString, QString> files = set.files;
  // The set carries no Silero entry, so it is added to a copy and the caller's set stays as it
  // was.
  files.insert(QStringLiteral("silero_vad.onnx"), vadModel);
  for (const QString& name : LiveSttModel::fileNames(set.engine)) {
    // A relative link target would be resolved from the link's own folder, so the path is made
    // absolute first.
    const QString target = QFileInfo(files.value(name)).absoluteFilePath();
    // A name without an entry stops here before any link is made for it. QFile::link does not
    // overwrite, so a second layout into the same modelRoot fails; callers need a fresh root for
    // each call.
    if (!files.contains(name) || !QFile::link(target, folder.filePath(name))) {
      *why = QStringLiteral("cannot lay out %1 from %2").arg(name, target);
      return std::nullopt;
    }
  }
  return LiveSttPaths::inFolder(set.engine, folder.path());
}

QString whisperCppModelIn(const QString& folder) {
  QFileInfoList models = QDir(folder).entryInfoList({QStringLiteral("ggml-*.bin")}, QDir::Files);
  if (models.isEmpty()) return {};
  // Ascending by size, so the first entry is the smallest model.
  std::sort(models.begin(), models.end(), [](const QFileInfo& a, const QFileInfo& b) { return a.size() < b.size(); });
  return models.first().absoluteFilePath();
}

QStringList looseWords(const QString& text) {
  static const QHash<QString, QString> numbers = {
      {"zero", "0"},     {"one", "1"},        {"two", "2"},       {"three", "3"},    {"four", "4"},
      {"five", "5"},     {"six", "6"},        {"seven", "7"},     {"eight", "8"},    {"nine", "9"},
      {"ten", "10"},     {"eleven", "11"},    {"twelve", "12"},   {"thirteen", "13"}, {"fourteen", "14"},
      {"fifteen", "15"}, {"sixteen", "16"},   {"seventeen", "17"}, {"eighteen", "18"}, {"nineteen", "19"},
      {"twenty", "20"}};
  // Apostrophes are kept out of the separators so that "don't" stays one word; the loop then drops
  // them, giving "dont". A hyphen does separate: "twenty-one" becomes "20" and "1".
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}']+"));
  QStringList words;
  for (const QString& raw : text.toLower().split(separators, Qt::SkipEmptyParts)) {
    QString word = raw;
    word.remove(QLatin1Char('\''));
    // A piece made of apostrophes alone is empty by now and must not count as a word.
    if (word.isEmpty()) continue;
    words << numbers.value(word, word);
  }
  return words;
}

double wordRecall(const QString& expected, const QString& heard) {
  const QStringList wanted = looseWords(expected);
  if (wanted.isEmpty()) return 1.0;
  const QStringList got = looseWords(heard);
  // Membership is tested for each wanted word on its own, so order is ignored and one heard word
  // can satisfy several: "more more" against "more" gives 2/2 = 1.0. unitRecall is the stricter
  // measure.
  const auto found = std::count_if(wanted.begin(), wanted.end(), [&](const QString& w) { return got.contains(w); });
  return static_cast<double>(found) / static_cast<double>(wanted.size());
}

QHash<QChar, QChar> traditionalCharacters(const QString& dictionaryPath) {
  QFile file(dictionaryPath);
  QHash<QChar, QChar> forms;
  if (!file.open(QIODevice::ReadOnly)) return forms;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  bool characters = true;  // the file begins with the character section
  for (const QString& line : lines) {
    // A two-character line starting with # is a section mark; "#S" turns reading on and any other
    // mark turns it off.
    if (line.size() == 2 && line.startsWith(QLatin1Char('#'))) {
      characters = line == QLatin1String("#S");
      continue;
    }
    // The tab at index 1 admits keys of one UTF-16 unit, so phrases and characters outside the
    // basic plane are passed over. Index 2 is the first character of the value, which is the one
    // kept when several follow.
    if (characters && line.size() >= 3 && line.at(1) == QLatin1Char('\t')) forms.insert(line.at(0), line.at(2));
  }
  return forms;
}

QStringList scoringUnits(const QString& text, const QString& language, const QHash<QChar, QChar>& traditional) {
  if (language != QLatin1String("zh")) return looseWords(text);
  QStringList units;
  for (const QChar c : text.toLower()) {
    // Characters absent from the table stand for themselves. Both texts must go through the same
    // table, or the same character in two scripts would count as an error.
    if (c.isLetterOrNumber()) units << QString(traditional.value(c, c));
  }
  return units;
}

qsizetype editDistance(const QStringList& expected, const QStringList& heard) {
  // One row of the distance table, reused for each expected unit: row[j] is the cost of turning
  // the expected units read so far into the first j heard ones. Before any is read that is j
  // insertions.
  std::vector<qsizetype> row(static_cast<size_t>(heard.size()) + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = static_cast<qsizetype>(j);
  for (qsizetype i = 1; i <= expected.size(); ++i) {
    // Keeps the previous row's value at j - 1, which the loop overwrites before the next column
    // needs it.
    qsizetype diagonal = row[0];
    row[0] = i;
    for (qsizetype j = 1; j <= heard.size(); ++j) {
      const qsizetype above = row[static_cast<size_t>(j)];
      const qsizetype replace = diagonal + (expected.at(i - 1) == heard.at(j - 1) ? 0 : 1);
      // The cheapest of deletion, insertion and replacement or match. For expected {a, b} and
      // heard {b} the row goes [0, 1], [1, 1], [2, 1], so the distance is 1.
      row[static_cast<size_t>(j)] = std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1, replace});
      diagonal = above;
    }
  }
  return row.back();
}

double unitRecall(const QStringList& expected, const QStringList& heard) {
  if (expected.isEmpty()) return 1.0;
  // row[j] is the longest common subsequence with the first j heard units. row[0] stays 0, so
  // empty `heard` yields 0.0.
  std::vector<qsizetype> row(static_cast<size_t>(heard.size()) + 1, 0);
  for (qsizetype i = 1; i <= expected.size(); ++i) {
    qsizetype diagonal = 0;
    for (qsizetype j = 1; j <= heard.size(); ++j) {
      const qsizetype above = row[static_cast<size_t>(j)];
      // A match extends the diagonal, which excludes both units, so neither is used twice: "one or
      // more cells" against "more more more" gives 1/4 = 0.25.
      row[static_cast<size_t>(j)] = expected.at(i - 1) == heard.at(j - 1)
                                        ? diagonal + 1
                                        : std::max(above, row[static_cast<size_t>(j - 1)]);
      diagonal = above;
    }
  }
  return static_cast<double>(row.back()) / static_cast<double>(expected.size());
}

namespace {

// The samples of a WAV file's data chunk; empty when the file has none.
QByteArray wavSamples(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return {};
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size. With a
  // 16-byte "fmt " chunk at 12, the next header is at 12 + 8 + 16 = 36 and its content at 44.
  for (qsizetype at = 12; at + 8 <= bytes.size();) {
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    // The size is cut to the bytes really present, so a header that claims more than the file
    // holds yields what is there.
    if (bytes.mid(at, 4) == "data") return bytes.mid(at + 8, std::min<qsizetype>(size, bytes.size() - at - 8));
    // RIFF pads a chunk of odd size with one byte that its size leaves out.
    at += 8 + static_cast<qsizetype>(size) + (size & 1);
  }
  return {};
}

}  // namespace

QString recallCorpusFolder() {
  const QString named = qEnvironmentVariable(kRecallCorpusVariable);
  // A variable set to an empty value counts as not set.
  if (!named.isEmpty()) return named;
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/tallowin-recall-corpus");
}

std::optional<QList<RecallSentence>> loadRecallCorpus(const QString& script, const QString& folder, QString* why) {
  QProcess make;
  make.setProcessChannelMode(QProcess::MergedChannels);
  make.start(QStringLiteral("bash"), {script, folder});
  // Allows ten minutes, since the script may have to make the whole corpus. A bash that cannot be
  // started also ends here.
  if (!make.waitForFinished(600000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0) {
    *why = QStringLiteral("%1 failed: %2").arg(script, QString::fromLocal8Bit(make.readAll()));
    return std::nullopt;
  }
  QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.tsv")));
  if (!manifest.open(QIODevice::ReadOnly)) {
    *why = QStringLiteral("no manifest in ") + folder;
    return std::nullopt;
  }
  QList<RecallSentence> sentences;
  for (const QString& line : QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    // Lines without exactly four tab-separated fields are skipped silently.
    if (fields.size() != 4) continue;
    // The manifest's order is language, voice, WAV name, text, while the struct has the text
    // before the file; hence fields[3] ahead of fields[2].
    RecallSentence sentence{fields[0], fields[1], fields[3], QDir(folder).filePath(fields[2]), {}};
    sentence.pcm = wavSamples(sentence.wavFile);
    // One sentence without samples fails the whole load, so a damaged corpus cannot quietly shrink
    // the score's basis.
    if (sentence.pcm.isEmpty()) {
      *why = QStringLiteral("no samples in ") + sentence.wavFile;
      return std::nullopt;
    }
    sentences << sentence;
  }
  if (sentences.isEmpty()) {
    *why = QStringLiteral("the manifest in %1 names no sentence").arg(folder);
    return std::nullopt;
  }
  return sentences;
}

QByteArray recallRecording(const QList<RecallSentence>& sentences, int leadMs, int pauseMs, std::vector<qint64>* startsMs) {
  // 16,000 samples a second of 2 bytes each make 32 bytes per millisecond.
  constexpr int kBytesPerMs = 32;
  QByteArray pcm(static_cast<qsizetype>(leadMs) * kBytesPerMs, '\0');
  for (const RecallSentence& sentence : sentences) {
    // Taken before the sentence is appended. With leadMs 1000, a first sentence of 2000 ms and
    // pauseMs 500, the starts are 1000 and 3500. Values are appended to `startsMs`, so it should
    // arrive empty to line up with `sentences`.
    startsMs->push_back(pcm.size() / kBytesPerMs);
    pcm += sentence.pcm;
    pcm += QByteArray(static_cast<qsizetype>(pauseMs) * kBytesPerMs, '\0');
  }
  return pcm;
}

QStringList transcriptsPerSentence(const std::vector<qint64>& startsMs, const QList<QPair<qint64, QString>>& finals,
                                   qint64 earlyMs) {
  QStringList texts(static_cast<qsizetype>(startsMs.size()));
  for (const auto& [startMs, text] : finals) {
    // Needs `startsMs` in ascending order. The entry before the first start greater than startMs +
    // earlyMs is the sentence wanted.
    const auto after = std::upper_bound(startsMs.begin(), startsMs.end(), startMs + earlyMs);
    // No sentence had begun by then, so the final is dropped.
    if (after == startsMs.begin()) continue;
    QString& joined = texts[std::distance(startsMs.begin(), after) - 1];
    joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + text;
  }
  return texts;
}

QString whisperCliProgram() {
  const QString server = qEnvironmentVariable(kWhisperServerVariable);
  if (server.isEmpty()) return {};
  const QString cli = QFileInfo(server).dir().filePath(QStringLiteral("whisper-cli"));
  return QFileInfo(cli).isExecutable() ? cli : QString();
}

std::optional<QStringList> referenceDecode(const QString& cli, const QString& model, const QString& language,
                                           const QStringList& wavFiles, QString* why, int threads) {
  // whisper-cli writes each text beside its input as "<input>.txt": the inputs are linked into a folder
  // of this call's own, so that two runs over the same corpus never write the same file.
  QTemporaryDir work;
  // Beam size and best-of are both 1, and -nf turns the temperature fallback off. -nt leaves out
  // timestamps, which would otherwise end up among the scored words.
  QStringList arguments{QStringLiteral("-m"), model, QStringLiteral("-l"), language, QStringLiteral("-t"),
                        QString::number(threads), QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"),
                        QStringLiteral("1"), QStringLiteral("-nf"), QStringLiteral("-nt"), QStringLiteral("-np"),
                        QStringLiteral("-otxt")};
  QStringList inputs;
  for (qsizetype i = 0; i < wavFiles.size(); ++i) {
    // Numbered names keep inputs apart that share a file name in different folders.
    const QString link = work.filePath(QStringLiteral("%1.wav").arg(i));
    if (!QFile::link(QFileInfo(wavFiles[i]).absoluteFilePath(), link)) {
      *why = QStringLiteral("cannot link ") + wavFiles[i];
      return std::nullopt;
    }
    inputs << link;
    arguments << QStringLiteral("-f") << link;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(cli, arguments);
  // One process decodes the whole list, so the 30 minutes cover all files together.
  if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *why = QStringLiteral("whisper-cli failed: ") + QString::fromLocal8Bit(process.readAll().right(2000));
    return std::nullopt;
  }
  QStringList texts;
  for (const QString& input : inputs) {
    QFile text(input + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly)) {
      *why = QStringLiteral("whisper-cli wrote no text for ") + input;
      return std::nullopt;
    }
    // simplified() turns line breaks and runs of spaces into single spaces.
    texts << QString::fromUtf8(text.readAll()).simplified();
  }
  return texts;
}

WhisperServerProcess::~WhisperServerProcess() { kill(); }

bool WhisperServerProcess::start(const QString& program, const QString& model, QString* why, int threads) {
  {
    // Port 0 lets the system choose. The inner scope closes the probe before the server starts; an
    // open probe would keep the port taken.
    QTcpServer probe;  // a port nothing listens on now; the server takes it a moment later
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
      *why = QStringLiteral("no free loopback port");
      return false;
    }
    port_ = probe.serverPort();
  }
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->start(program, {QStringLiteral("-m"), model, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--port"), QString::number(port_), QStringLiteral("-t"),
                            QString::number(threads)});
  if (!process_->waitForStarted(10000)) {
    *why = QStringLiteral("cannot start %1: %2").arg(program, process_->errorString());
    return false;
  }
  // Started is not yet listening, so the port is tried until it accepts a connection, the process
  // ends or 60 s pass. On timeout the process is left running until kill() or the destructor.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (process_->state() != QProcess::Running) {
      *why = QStringLiteral("the server ended: ") + QString::fromLocal8Bit(process_->readAll());
      return false;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (socket.waitForConnected(500)) return true;
    // Paces the retries, as a refused connection returns at once. It also lets QProcess collect
    // output and notice an exit without an event loop, which the state check above relies on.
    process_->waitForReadyRead(200);
  }
  *why = QStringLiteral("the server did not listen within 60 s: ") + QString::fromLocal8Bit(process_->readAll());
  return false;
}

void WhisperServerProcess::kill() {
  // Makes the call harmless before start() and after an earlier kill, so the destructor can make
  // it unconditionally.
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->kill();
  // Waits up to 5 s for the exit, so that callers normally find the server gone on return.
  process_->waitForFinished(5000);
}

QString WhisperServerProcess::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

}  // namespace test_support
