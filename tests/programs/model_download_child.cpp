// A download of a model set in a process of its own, for the tests of several processes on one model root
// (the machine-wide model folder that several users of one computer share): it downloads the SenseVoice
// set under the given model root again (into the staging folder beside the installed one, then swapped
// in) from the given loopback addresses, and reports on stdout, one line each:
//   done                      the new set is in place
//   failed <message>          the download failed (the program then ends with 1)
//
// Usage: model-download-child <model root> <SenseVoice folder address> <voice detector address> [shared]
// ("shared": the model root is one every user of the computer shares, LiveSttModelOptions::sharedRoot)

#include "services/speech/live_stt_model.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

void report(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

QCoro::Task<void> download(QString root, QUrl senseVoice, QUrl vad, bool sharedRoot) {
  LiveSttModelOptions options;
  options.sharedRoot = sharedRoot;
  options.sources.senseVoice = std::move(senseVoice);
  options.sources.vad = std::move(vad);
  options.published = {};  // the loopback server's files are none of the catalogued ones
  options.retryDelay = std::chrono::milliseconds(0);
  LiveSttModel model(LiveSttEngine::senseVoice, root, std::move(options));
  try {
    QCoro::Task<LiveSttPaths> downloading = model.redownload();
    co_await std::move(downloading);
    report(QStringLiteral("done"));
    QCoreApplication::exit(0);
  } catch (const std::exception& error) {
    report(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
    QCoreApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const bool sharedRoot = arguments.size() == 5 && arguments.at(4) == QLatin1String("shared");
  if (arguments.size() != 4 && !sharedRoot) {
    report(QStringLiteral(
        "failed usage: model-download-child <model root> <SenseVoice address> <detector address> [shared]"));
    return 2;
  }
  QTimer::singleShot(0, [&arguments, sharedRoot] {
    download(arguments.at(1), QUrl(arguments.at(2)), QUrl(arguments.at(3)), sharedRoot);
  });
  return QCoreApplication::exec();
}
