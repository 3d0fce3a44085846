#include "support/real_speech.h"

#include "services/speech/live_stt_model.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace test_support {

namespace {

// The real file for each name of the engine's set (all but the Silero model, which comes from the
// build): `prefix` is the Whisper size the folder's files are named after.
// The full-precision files are taken when the folder has them: the int8 form of tiny mishears espeak-ng's
// short sentences ("Let your start to hide." for "The lecture starts at nine"), the fp32 form does not.
QMap<QString, QString> whisperFiles(const QDir& folder, const QString& prefix) {
  const auto pick = [&](const QString& part) {
    const QString full = folder.filePath(prefix + QStringLiteral("-") + part + QStringLiteral(".onnx"));
    return QFileInfo(full).isFile() ? full
                                    : folder.filePath(prefix + QStringLiteral("-") + part + QStringLiteral(".int8.onnx"));
  };
  return {{QStringLiteral("base-encoder.int8.onnx"), pick(QStringLiteral("encoder"))},
          {QStringLiteral("base-decoder.int8.onnx"), pick(QStringLiteral("decoder"))},
          {QStringLiteral("base-tokens.txt"), folder.filePath(prefix + QStringLiteral("-tokens.txt"))}};
}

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
  if (QFileInfo::exists(dir.filePath(QStringLiteral("model.int8.onnx")))) {
    set.engine = LiveSttEngine::senseVoice;
    set.files = {{QStringLiteral("model.int8.onnx"), dir.filePath(QStringLiteral("model.int8.onnx"))},
                 {QStringLiteral("tokens.txt"), dir.filePath(QStringLiteral("tokens.txt"))}};
  } else {
    set.engine = LiveSttEngine::whisperBase;
    set.language = QStringLiteral("en");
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
  files.insert(QStringLiteral("silero_vad.onnx"), vadModel);
  for (const QString& name : LiveSttModel::fileNames(set.engine)) {
    const QString target = QFileInfo(files.value(name)).absoluteFilePath();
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
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}']+"));
  QStringList words;
  for (const QString& raw : text.toLower().split(separators, Qt::SkipEmptyParts)) {
    QString word = raw;
    word.remove(QLatin1Char('\''));
    if (word.isEmpty()) continue;
    words << numbers.value(word, word);
  }
  return words;
}

double wordRecall(const QString& expected, const QString& heard) {
  const QStringList wanted = looseWords(expected);
  if (wanted.isEmpty()) return 1.0;
  const QStringList got = looseWords(heard);
  const auto found = std::count_if(wanted.begin(), wanted.end(), [&](const QString& w) { return got.contains(w); });
  return static_cast<double>(found) / static_cast<double>(wanted.size());
}

WhisperServerProcess::~WhisperServerProcess() { kill(); }

bool WhisperServerProcess::start(const QString& program, const QString& model, QString* why, int threads) {
  {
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
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (process_->state() != QProcess::Running) {
      *why = QStringLiteral("the server ended: ") + QString::fromLocal8Bit(process_->readAll());
      return false;
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    if (socket.waitForConnected(500)) return true;
    process_->waitForReadyRead(200);
  }
  *why = QStringLiteral("the server did not listen within 60 s: ") + QString::fromLocal8Bit(process_->readAll());
  return false;
}

void WhisperServerProcess::kill() {
  if (!process_ || process_->state() == QProcess::NotRunning) return;
  process_->kill();
  process_->waitForFinished(5000);
}

QString WhisperServerProcess::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

}  // namespace test_support
