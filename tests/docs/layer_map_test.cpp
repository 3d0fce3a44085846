// The door stays true: README's folder map names every folder of app/ and every layer the include
// checker knows, and the layer table of docs/architecture.md is the checker's ALLOWED
// (tools/check_layers.py), row by row, as its table of the speech services' parts is SPEECH_ALLOWED.

#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

// What a layer may include when it may include every layer (the composition root).
const QStringList kEveryLayer{QStringLiteral("(every layer)")};

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The text of the section under `heading` ("## ..."), up to the next heading of its level.
QString section(const QString& markdown, const QString& heading) {
  const qsizetype start = markdown.indexOf(QStringLiteral("\n") + heading + QStringLiteral("\n"));
  if (start < 0) return {};
  const qsizetype end = markdown.indexOf(QStringLiteral("\n## "), start + 1);
  return markdown.mid(start, end < 0 ? -1 : end - start);
}

// layer -> the layers it may include, sorted, from the checker itself (its table `table`: ALLOWED for the
// layers, SPEECH_ALLOWED for the parts of the speech services).
QMap<QString, QStringList> checkerLayers(const QString& table = QStringLiteral("ALLOWED")) {
  QProcess python;
  python.setProcessChannelMode(QProcess::MergedChannels);
  const QString script = QStringLiteral(
      "import json, sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import check_layers\n"
      "table = getattr(check_layers, sys.argv[2])\n"
      "print(json.dumps({k: None if v is None else sorted(v) for k, v in table.items()}))\n");
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"), script, test_support::sourceDir() + QStringLiteral("/tools"), table});
  if (!python.waitForFinished(60000)) return {};
  const QJsonObject object = QJsonDocument::fromJson(python.readAll()).object();
  QMap<QString, QStringList> layers;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.value().isNull()) {
      layers.insert(it.key(), kEveryLayer);
      continue;
    }
    QStringList allowed;
    for (const QJsonValue& value : it.value().toArray()) allowed << value.toString();
    layers.insert(it.key(), allowed);
  }
  return layers;
}

// layer -> the layers it may include, sorted, from the table under "## Which layer may include which":
// the first name in back-quotes of a row's first cell, and the names in back-quotes of its second cell
// before a ";" (what follows it speaks of features' folders, not of layers); "every layer" for all.
QMap<QString, QStringList> documentedLayers(const QString& markdown) {
  static const QRegularExpression row(QStringLiteral(R"(^\|\s*`([^`]+)`[^|]*\|([^|]*)\|\s*$)"),
                                      QRegularExpression::MultilineOption);
  static const QRegularExpression name(QStringLiteral("`([^`]+)`"));
  QMap<QString, QStringList> layers;
  for (const QRegularExpressionMatch& line :
       row.globalMatch(section(markdown, QStringLiteral("## Which layer may include which")))) {
    const QString cell = line.captured(2);
    if (cell.contains(QStringLiteral("every layer"))) {
      layers.insert(line.captured(1), kEveryLayer);
      continue;
    }
    QStringList allowed;
    for (const QRegularExpressionMatch& layer : name.globalMatch(cell.section(QLatin1Char(';'), 0, 0))) {
      allowed << layer.captured(1);
    }
    allowed.sort();
    layers.insert(line.captured(1), allowed);
  }
  return layers;
}

// part -> the parts it may include, sorted, from the table under "## The speech services' parts": a row's
// part is the folder below services/speech/ in back-quotes of its first cell, or "types" or "face" for the
// rows of services/speech/ itself (by the words "(the types)" and "(the face"); its third cell names the
// parts in back-quotes ("`models/`"), "the types", "every part" or "no part".
QMap<QString, QStringList> documentedSpeechParts(const QString& markdown) {
  static const QRegularExpression row(
      QStringLiteral(R"(^\|\s*`services/speech/([a-z_]*)/?`([^|]*)\|[^|]*\|([^|]*)\|\s*$)"),
      QRegularExpression::MultilineOption);
  static const QRegularExpression name(QStringLiteral("`([a-z_]+)/`"));
  QMap<QString, QStringList> parts;
  for (const QRegularExpressionMatch& line :
       row.globalMatch(section(markdown, QStringLiteral("## The speech services' parts")))) {
    QString part = line.captured(1);
    if (part.isEmpty()) {
      part = line.captured(2).contains(QStringLiteral("(the face")) ? QStringLiteral("face") : QStringLiteral("types");
    }
    const QString cell = line.captured(3);
    if (cell.contains(QStringLiteral("every part"))) {
      parts.insert(part, kEveryLayer);
      continue;
    }
    QStringList allowed;
    if (cell.contains(QStringLiteral("the types"))) allowed << QStringLiteral("types");
    for (const QRegularExpressionMatch& used : name.globalMatch(cell)) allowed << used.captured(1);
    allowed.sort();
    parts.insert(part, allowed);
  }
  return parts;
}

// The folders of app/ that README's map under "## Where things are" names ("app/x/" or "app/x/y/" at the
// start of an indented line).
QSet<QString> mappedFolders(const QString& markdown) {
  static const QRegularExpression entry(QStringLiteral(R"(^    app/(\S+)/\s)"), QRegularExpression::MultilineOption);
  QSet<QString> folders;
  for (const QRegularExpressionMatch& line :
       entry.globalMatch(section(markdown, QStringLiteral("## Where things are")))) {
    folders.insert(line.captured(1));
  }
  return folders;
}

TEST(LayerMap, ReadmeMapsEveryFolderOfAppAndEveryLayer) {
  const QString appDir = test_support::sourceDir() + QStringLiteral("/app");
  const QSet<QString> mapped = mappedFolders(readText(test_support::sourceDir() + QStringLiteral("/README.md")));
  const QMap<QString, QStringList> layers = checkerLayers();
  ASSERT_GE(layers.size(), 8) << "the checker's layers were not read";

  QStringList wanted = QDir(appDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  wanted += layers.keys();
  QStringList missing;
  for (const QString& folder : wanted) {
    if (!mapped.contains(folder)) missing << QStringLiteral("app/") + folder + QLatin1Char('/');
  }
  QStringList gone;
  for (const QString& folder : mapped) {
    if (!QDir(appDir + QLatin1Char('/') + folder).exists()) gone << QStringLiteral("app/") + folder + QLatin1Char('/');
  }
  missing.removeDuplicates();
  EXPECT_TRUE(missing.isEmpty()) << "README's map lacks " << missing.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(gone.isEmpty()) << "README's map names folders that do not exist: "
                              << gone.join(QStringLiteral(", ")).toStdString();
}

TEST(LayerMap, ArchitectureLayerTableIsTheCheckersAllowed) {
  const QMap<QString, QStringList> layers = checkerLayers();
  ASSERT_GE(layers.size(), 8) << "the checker's layers were not read";
  EXPECT_EQ(documentedLayers(readText(test_support::sourceDir() + QStringLiteral("/docs/architecture.md"))), layers);
}

TEST(LayerMap, SpeechPartsTableIsTheCheckersSpeechAllowed) {
  const QMap<QString, QStringList> parts = checkerLayers(QStringLiteral("SPEECH_ALLOWED"));
  ASSERT_GE(parts.size(), 3) << "the checker's speech parts were not read";
  EXPECT_EQ(documentedSpeechParts(readText(test_support::sourceDir() + QStringLiteral("/docs/architecture.md"))),
            parts);
}

// The readers themselves, on small texts: a row with a remark after ";", the row of every layer, rows of
// other sections and the table's header left out; map entries with wrapped descriptions, other sections'
// lines left out.
TEST(LayerMap, ReadersTakeOnlyTheTableAndTheMap) {
  const QString architecture = QStringLiteral(
      "# A\n## Which layer may include which\n\n| folder | may include besides itself |\n|---|---|\n"
      "| `core` (rx, clock) | `platform` |\n"
      "| `features` (one folder each) | `models`, `core`; of `features/` only its own folder |\n"
      "| `composition` (entry) | every layer |\n\n## Next\n| `data` | `core` |\n");
  EXPECT_EQ(
      documentedLayers(architecture),
      (QMap<QString, QStringList>{{QStringLiteral("core"), {QStringLiteral("platform")}},
                                  {QStringLiteral("features"), {QStringLiteral("core"), QStringLiteral("models")}},
                                  {QStringLiteral("composition"), kEveryLayer}}));

  const QString readme = QStringLiteral(
      "# R\n## Where things are\n\n    app/core/          helpers\n    app/shared/dialogs/ the dialogs, and\n"
      "                       more of them\n    tools/             generators\n\nSee app/data/ too.\n"
      "## Other\n    app/models/        not the map\n");
  EXPECT_EQ(mappedFolders(readme), (QSet<QString>{QStringLiteral("core"), QStringLiteral("shared/dialogs")}));

  const QString speech = QStringLiteral(
      "# A\n## The speech services' parts\n\n| folder | holds | may include besides itself |\n|---|---|---|\n"
      "| `services/speech/` (the types) | shared things | no part |\n"
      "| `services/speech/models/` | the store, `x.h` | the types, `workers/` (a test load) |\n"
      "| `services/speech/` (the face: `speech_service`) | the service | every part |\n\n"
      "## Next\n| `services/speech/live/` | no | `models/` |\n");
  EXPECT_EQ(
      documentedSpeechParts(speech),
      (QMap<QString, QStringList>{{QStringLiteral("types"), {}},
                                  {QStringLiteral("models"), {QStringLiteral("types"), QStringLiteral("workers")}},
                                  {QStringLiteral("face"), kEveryLayer}}));
}

}  // namespace
