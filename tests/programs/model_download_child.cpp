// A download of a model set in a process of its own, for the tests of several processes on one model root
// (the machine-wide model folder that several users of one computer share): it downloads the SenseVoice
// set under the given model root again (into the staging folder beside the installed one, then swapped
// in) from the given loopback addresses, and reports on stdout, one line each:
//   folder <folder>           where the set is (before "done")
//   done                      the new set is in place
//   failed <message>          the download failed (the program then ends with 1)
//
// Usage: model-download-child <model root> <SenseVoice folder address> <voice detector address>
//        [shared|shared-ensure [<file name> <bytes> <SHA-256>]...]
// ("shared": the model root is one other accounts of the computer can write, LiveSttModelOptions::
// sharedRoot; "shared-ensure" the same with the set ensured (a usable set is taken as it is) instead of
// downloaded again; the triples after it are the loopback server's files as published, which a shared
// root checks)

#include "services/speech/models/live_stt_model.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

void report(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

QCoro::Task<void> download(QString root, QUrl senseVoice, QUrl vad, bool sharedRoot, bool ensure,
                           QHash<QString, LiveSttPublishedFile> published) {
  LiveSttModelOptions options;
  options.sharedRoot = sharedRoot;
  options.sources.senseVoice = std::move(senseVoice);
  options.sources.vad = std::move(vad);
  // The loopback server's files are none of the catalogued ones: only those given are published.
  options.published = {};
  if (!published.isEmpty()) {
    options.published = [published](LiveSttEngine, const QString& name) -> std::optional<LiveSttPublishedFile> {
      if (!published.contains(name)) return std::nullopt;
      return published.value(name);
    };
  }
  options.retryDelay = std::chrono::milliseconds(0);
  LiveSttModel model(LiveSttEngine::senseVoice, root, std::move(options));
  try {
    QCoro::Task<LiveSttPaths> downloading = ensure ? model.ensure() : model.redownload();
    const LiveSttPaths paths = co_await std::move(downloading);
    report(QStringLiteral("folder ") + QFileInfo(paths.tokens).absolutePath());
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
  const bool ensure = arguments.size() >= 5 && arguments.at(4) == QLatin1String("shared-ensure");
  const bool sharedRoot = ensure || (arguments.size() >= 5 && arguments.at(4) == QLatin1String("shared"));
  if ((arguments.size() != 4 && !sharedRoot) || (sharedRoot && (arguments.size() - 5) % 3 != 0)) {
    report(QStringLiteral("failed usage: model-download-child <model root> <SenseVoice address> <detector address> "
                          "[shared [<name> <bytes> <sha256>]...]"));
    return 2;
  }
  QHash<QString, LiveSttPublishedFile> published;
  for (qsizetype i = 5; i + 2 < arguments.size(); i += 3) {
    published.insert(arguments.at(i), LiveSttPublishedFile{arguments.at(i + 1).toLongLong(), arguments.at(i + 2).toLatin1()});
  }
  QTimer::singleShot(0, [&arguments, sharedRoot, ensure, published] {
    download(arguments.at(1), QUrl(arguments.at(2)), QUrl(arguments.at(3)), sharedRoot, ensure, published);
  });
  return QCoreApplication::exec();
}
