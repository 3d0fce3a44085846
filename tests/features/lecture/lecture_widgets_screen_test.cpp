// The lecture player bar, the transcript-only banner and the diagram views on screen in English, Arabic
// (mirrored) and Traditional Chinese, with real mouse and key input: the bar's states (loaded and
// playing, unplayable, loading), its button and slider, its line while the sound system does not answer, the diagram preview of a structure and of a
// picture that a new picture replaces in place, and the full-screen view opened and closed from the
// preview. Screenshots go to build/screenshots/.

#include "core/app_error.h"
#include "l10n/l10n.h"
#include "features/lecture/widgets/lecture_diagram_model.h"
#include "features/lecture/widgets/lecture_player_bar_controller.h"
#include "services/ai/lecture_summary_result.h"
#include "services/audio/audio_playback_service.h"
#include "services/audio/playback_providers.h"

#include "support/await.h"
#include "support/fake_audio_player.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "support/quick_find.h"
#include "support/screen_harness.h"
#include "support/screen_input.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QQuickItem>
#include <QTest>

#include <map>
#include <vector>

using namespace test_support;

namespace {

// Stored paths under "slow/" resolve once the gate opens, those under "missing/" fail as a missing file.
QCoro::Task<QString> resolveForScreen(QString storedPath, Gate* slow) {
  if (storedPath.startsWith(QLatin1String("slow/"))) co_await *slow;
  if (storedPath.startsWith(QLatin1String("missing/"))) throw AppError(QStringLiteral("no such file: ") + storedPath);
  co_return QStringLiteral("/data/") + storedPath;
}

const char kPlayerBars[] = R"(
import QtQuick
import Tallowin

Item {
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 24

        LecturePlayerBar {
            objectName: "loadedBar"
            width: parent.width
            audioPath: "recordings/merged.wav"
            parts: [
                { path: "uploads/p0.wav", durationMs: 60000 },
                { path: "uploads/p1.wav", durationMs: 60000 },
                { path: "uploads/p2.wav", durationMs: 30000 }
            ]
        }
        LecturePlayerBar {
            objectName: "unplayableBar"
            width: parent.width
            audioPath: "missing/rec.wav"
            autoPlay: true
        }
        LecturePlayerBar {
            objectName: "loadingBar"
            width: parent.width
            audioPath: "slow/rec.wav"
        }
        TranscriptOnlyBanner {
            objectName: "defaultBanner"
            width: parent.width
        }
    }
}
)";

const char kPreview[] = R"(
import QtQuick
import Tallowin

Item {
    id: page
    property LectureDiagramModel diagram: null
    LectureDiagramPreview {
        x: 24
        y: 24
        width: page.width - 48
        diagram: page.diagram
    }
}
)";

class LectureWidgetsScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!ScreenHarness::canRender()) GTEST_SKIP() << ScreenHarness::skipReason().toStdString();
  }

  QString language() const { return QString::fromLatin1(GetParam()); }

};

class PlayerBarScreenTest : public LectureWidgetsScreenTest {
 protected:
  void SetUp() override {
    LectureWidgetsScreenTest::SetUp();
    if (IsSkipped()) return;
    auto fake = std::make_unique<FakeAudioPlayer>(log);
    player = fake.get();
    service = std::make_shared<AudioPlaybackService>(
        std::move(fake), [this](QString path) { return resolveForScreen(std::move(path), &slow); });
  }
  void TearDown() override { slow.open(); }

  static LecturePlayerBarController* controllerOf(QQuickItem* bar) {
    return bar == nullptr ? nullptr : qobject_cast<LecturePlayerBarController*>(bar->property("controller").value<QObject*>());
  }

  Gate slow;
  std::shared_ptr<FakeAudioPlayerLog> log = std::make_shared<FakeAudioPlayerLog>();
  FakeAudioPlayer* player = nullptr;
  std::shared_ptr<AudioPlaybackService> service;
};

TEST_P(PlayerBarScreenTest, TheBarInItsStatesWithItsButtonAndSlider) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service)});
  QQuickItem* page = screen.showQml(kPlayerBars);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* loadedBar = findItem(page, QStringLiteral("loadedBar"));
  QQuickItem* unplayableBar = findItem(page, QStringLiteral("unplayableBar"));
  QQuickItem* loadingBar = findItem(page, QStringLiteral("loadingBar"));
  LecturePlayerBarController* loaded = controllerOf(loadedBar);
  LecturePlayerBarController* unplayable = controllerOf(unplayableBar);
  ASSERT_TRUE(loaded != nullptr && unplayable != nullptr && controllerOf(loadingBar) != nullptr);

  // Each bar loads after its first frame: the sequence of parts, and a missing file that fails.
  ASSERT_TRUE(waitUntil([&] { return loaded->loaded() && unplayable->failed(); }));
  EXPECT_EQ(log->loads, QStringList{QStringLiteral("/data/uploads/p0.wav|/data/uploads/p1.wav|/data/uploads/p2.wav")});
  EXPECT_EQ(slow.waiting(), 1) << "the third bar is still loading";

  QQuickItem* toggle = findItem(loadedBar, QStringLiteral("playerToggle"));
  QQuickItem* slider = findItem(loadedBar, QStringLiteral("playerSlider"));
  QQuickItem* time = findItem(loadedBar, QStringLiteral("playerTime"));
  ASSERT_TRUE(shown(toggle) && shown(slider) && shown(time));
  EXPECT_EQ(time->property("text").toString(), QStringLiteral("00:00 / 02:30"));
  EXPECT_EQ(slider->property("to").toDouble(), 150'000.0);

  // The unplayable bar shows its strip and none of the controls; the loading bar its progress line.
  EXPECT_TRUE(shown(findItem(unplayableBar, QStringLiteral("playerUnplayable"))));
  EXPECT_FALSE(shown(findItem(unplayableBar, QStringLiteral("playerToggle"))));
  EXPECT_TRUE(shown(findItem(loadingBar, QStringLiteral("playerLoading"))));
  EXPECT_FALSE(shown(findItem(loadingBar, QStringLiteral("playerToggle"))));
  EXPECT_FALSE(shown(findItem(loadedBar, QStringLiteral("playerLoading"))));

  // A click on the button plays; the icon turns to pause.
  clickItem(screen.window(), toggle);
  ASSERT_TRUE(waitUntil([&] { return log->plays == 1; }));
  EXPECT_TRUE(loaded->playing());
  QQuickItem* icon = toggle->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->property("name").toString(), QStringLiteral("pause"));

  // A click at 60% of the slider's track seeks on the whole timeline: into the second part. The controls
  // read left to right in every language.
  clickItem(screen.window(), slider, 0.6);
  ASSERT_TRUE(waitUntil([&] { return !log->seeks.isEmpty(); }));
  EXPECT_EQ(log->seeks.last().second, std::optional<int>(1));
  EXPECT_LT(toggle->mapToScene(QPointF()).x(), slider->mapToScene(QPointF()).x());
  player->reachPosition(1, 30'000);
  EXPECT_EQ(time->property("text").toString(), QStringLiteral("01:30 / 02:30"));
  EXPECT_NEAR(slider->property("value").toDouble(), 90'000.0, 0.5);

  screen.screenshot(QStringLiteral("player-bar"));

  // The keyboard reaches the button: Space pauses.
  toggle->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return log->pauses == 1; }));
  EXPECT_EQ(icon->property("name").toString(), QStringLiteral("play_arrow"));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// While the player waits for a sound system that does not answer, the bars that can play say so, the
// loading one and the loaded one; the line goes when the answer comes. A line that appears moves
// nothing: the loaded bar shows it in place of its label, the loading bar over what lies under it, and
// neither bar changes its height.
TEST_P(PlayerBarScreenTest, WhileTheSoundSystemDoesNotAnswerTheBarsSaySo) {
  LogCapture warnings;
  ScreenHarness screen(language(), {audioPlaybackServiceProvider.overrideWithValue(service)});
  QQuickItem* page = screen.showQml(kPlayerBars);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  QQuickItem* loadedBar = findItem(page, QStringLiteral("loadedBar"));
  QQuickItem* unplayableBar = findItem(page, QStringLiteral("unplayableBar"));
  QQuickItem* loadingBar = findItem(page, QStringLiteral("loadingBar"));
  ASSERT_TRUE(waitUntil([&] { return controllerOf(loadedBar)->loaded() && controllerOf(unplayableBar)->failed(); }));
  struct Line {
    QQuickItem* bar;
    const char* name;
  };
  const std::vector<Line> lines = {{loadedBar, "playerWaiting"}, {loadingBar, "playerWaitingOver"}};
  const auto lineOf = [](const Line& line) { return findItem(line.bar, QString::fromLatin1(line.name)); };
  for (const Line& line : lines) EXPECT_FALSE(shown(lineOf(line))) << line.name;
  EXPECT_FALSE(shown(findItem(unplayableBar, QStringLiteral("playerWaiting"))));
  EXPECT_FALSE(shown(findItem(unplayableBar, QStringLiteral("playerWaitingOver"))));
  QQuickItem* toggle = findItem(loadedBar, QStringLiteral("playerToggle"));
  ASSERT_NE(toggle, nullptr);
  // The column lays the bars out again once the first has loaded; its places are read after that.
  test_support::runEventsFor(std::chrono::milliseconds(200));
  const QPointF toggleAt = toggle->mapToScene(QPointF());
  std::map<QQuickItem*, qreal> heights;
  std::map<QQuickItem*, QPointF> places;
  for (QQuickItem* bar : {loadedBar, unplayableBar, loadingBar}) {
    heights[bar] = bar->height();
    places[bar] = bar->mapToScene(QPointF());
  }

  player->setWaiting(true);
  for (const Line& line : lines) {
    SCOPED_TRACE(line.name);
    ASSERT_TRUE(waitUntil([&] { return shown(lineOf(line)); }));
    EXPECT_EQ(lineOf(line)->property("text").toString(), l10n::tr().soundSystemNotAnswering());
  }
  // The loaded bar's line stands where its label stood, inside the bar.
  QQuickItem* inPlace = lineOf(lines[0]);
  EXPECT_LE(inPlace->mapToScene(QPointF(0, inPlace->height())).y(), loadedBar->mapToScene(QPointF(0, loadedBar->height())).y() + 0.5);
  EXPECT_LT(inPlace->mapToScene(QPointF()).y(), toggleAt.y());
  // Nothing moved: every bar keeps its height and place, the button its place.
  test_support::runEventsFor(std::chrono::milliseconds(50));
  for (QQuickItem* bar : {loadedBar, unplayableBar, loadingBar}) {
    EXPECT_EQ(bar->height(), heights[bar]) << bar->objectName().toStdString();
    EXPECT_EQ(bar->mapToScene(QPointF()), places[bar]) << bar->objectName().toStdString();
  }
  EXPECT_EQ(toggle->mapToScene(QPointF()), toggleAt);
  EXPECT_FALSE(shown(findItem(unplayableBar, QStringLiteral("playerWaiting"))));
  screen.screenshot(QStringLiteral("player-bar-waiting"));

  player->setWaiting(false);
  for (const Line& line : lines) EXPECT_TRUE(waitUntil([&] { return !shown(lineOf(line)); })) << line.name;
  EXPECT_EQ(loadedBar->height(), heights[loadedBar]);
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Sample diagram text in the language of the screenshot, as a model would write it.
LectureDiagram sampleDiagram(const QString& language) {
  if (language == QLatin1String("ar")) {
    return LectureDiagram(QStringLiteral("بيولوجيا الخلية"),
                          {LectureDiagramNode(QStringLiteral("الغشاء الخلوي"), {QStringLiteral("طبقة دهنية مزدوجة"), QStringLiteral("نفاذية انتقائية")}),
                           LectureDiagramNode(QStringLiteral("النواة"), {QStringLiteral("تحفظ الحمض النووي")}),
                           LectureDiagramNode(QStringLiteral("الميتوكوندريا"), {QStringLiteral("تنتج الطاقة"), QStringLiteral("لها حمضها النووي الخاص"), QStringLiteral("تنقسم بنفسها")}),
                           LectureDiagramNode(QStringLiteral("الريبوسومات"), {QStringLiteral("تصنع البروتينات")}),
                           LectureDiagramNode(QStringLiteral("الانقسام الخلوي"), {QStringLiteral("انقسام متساوٍ وانقسام منصف")})});
  }
  if (language == QLatin1String("zh-Hant")) {
    return LectureDiagram(QStringLiteral("細胞生物學"),
                          {LectureDiagramNode(QStringLiteral("細胞膜"), {QStringLiteral("磷脂雙分子層"), QStringLiteral("選擇性通透")}),
                           LectureDiagramNode(QStringLiteral("細胞核"), {QStringLiteral("保存遺傳物質")}),
                           LectureDiagramNode(QStringLiteral("粒線體"), {QStringLiteral("產生能量"), QStringLiteral("擁有自己的 DNA"), QStringLiteral("自行分裂")}),
                           LectureDiagramNode(QStringLiteral("核糖體"), {QStringLiteral("合成蛋白質")}),
                           LectureDiagramNode(QStringLiteral("細胞分裂"), {QStringLiteral("有絲分裂與減數分裂")})});
  }
  return LectureDiagram(QStringLiteral("Cell biology"),
                        {LectureDiagramNode(QStringLiteral("Cell membrane"), {QStringLiteral("Lipid bilayer"), QStringLiteral("Selectively permeable")}),
                         LectureDiagramNode(QStringLiteral("Nucleus"), {QStringLiteral("Holds the DNA")}),
                         LectureDiagramNode(QStringLiteral("Mitochondria and the long road to energy"), {QStringLiteral("Make ATP"), QStringLiteral("Carry their own DNA"), QStringLiteral("Divide on their own")}),
                         LectureDiagramNode(QStringLiteral("Ribosomes"), {QStringLiteral("Build proteins")}),
                         LectureDiagramNode(QStringLiteral("Cell division"), {QStringLiteral("Mitosis and meiosis")})});
}

LectureSummaryResult summaryWith(const QString& base64, std::optional<LectureDiagram> diagram) {
  LectureSummaryResult::Fields fields;
  fields.diagram = std::move(diagram);
  fields.diagramImageBase64 = base64;
  return LectureSummaryResult(fields);
}

// A picture 800 x 500 in one colour with a white disc in its middle.
QString base64Picture(QColor colour) {
  QImage image(800, 500, QImage::Format_RGB32);
  image.fill(colour);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::white);
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPoint(400, 250), 120, 120);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

TEST_P(LectureWidgetsScreenTest, ThePreviewOfAStructureOpensTheFullScreenView) {
  LogCapture warnings;
  ScreenHarness screen(language());
  LectureDiagramModel diagram;
  diagram.setSummary(summaryWith(QString(), sampleDiagram(language())));
  QQuickItem* page = screen.showQml(kPreview);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("diagram", QVariant::fromValue(&diagram));

  QQuickItem* preview = find(screen, QStringLiteral("diagramPreview"));
  ASSERT_TRUE(shown(preview));
  EXPECT_EQ(preview->height(), 170);
  // Five nodes: three rows, the last with one node and no arrow beside it.
  QQuickItem* lastRow = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (lastRow = findItem(preview, QStringLiteral("diagramRow2"))) != nullptr; }))
      << warnings.warnings().join('\n').toStdString();
  EXPECT_EQ(findItem(preview, QStringLiteral("diagramRow3")), nullptr);
  QQuickItem* besideLast = findItem(lastRow, QStringLiteral("diagramArrowBeside"));
  ASSERT_NE(besideLast, nullptr);
  EXPECT_FALSE(besideLast->isVisible());
  EXPECT_TRUE(findItem(findItem(preview, QStringLiteral("diagramRow0")), QStringLiteral("diagramArrowBeside"))->isVisible());
  QQuickItem* title = findItem(preview, QStringLiteral("diagramTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
  screen.screenshot(QStringLiteral("diagram-preview"));

  // A click opens the full-screen view above the page; its back button closes it.
  clickItem(screen.window(), preview);
  QQuickItem* zoomView = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(zoomView = find(screen, QStringLiteral("diagramZoomView"))); }));
  ASSERT_TRUE(waitUntil([&] { return preview->property("fullscreenOpen").toBool(); }));
  screen.screenshot(QStringLiteral("diagram-fullscreen"));
  // The wheel zooms in: the diagram grows past the view.
  const QPointF centre = zoomView->mapToScene(QPointF(zoomView->width() / 2, zoomView->height() / 2));
  for (int step = 0; step < 3; ++step) {
    QWheelEvent wheel(centre, centre, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&screen.window(), &wheel);
  }
  EXPECT_TRUE(waitUntil([&] { return zoomView->property("contentHeight").toDouble() > zoomView->height() + 1; }));

  QQuickItem* back = find(screen, QStringLiteral("appBarBack"));
  ASSERT_TRUE(shown(back));
  clickItem(screen.window(), back);
  ASSERT_TRUE(waitUntil([&] { return !preview->property("fullscreenOpen").toBool(); }));

  // From the keyboard: Enter opens, Escape closes.
  preview->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&screen.window(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return preview->property("fullscreenOpen").toBool(); }));
  QTest::keyClick(&screen.window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !preview->property("fullscreenOpen").toBool(); }));
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

// Every item of that name below `root`.
QList<QQuickItem*> allNamed(QQuickItem* root, const QString& objectName) {
  QList<QQuickItem*> found;
  if (root == nullptr) return found;
  if (root->objectName() == objectName) found.append(root);
  for (QQuickItem* child : root->childItems()) found += allNamed(child, objectName);
  return found;
}

// A diagram at the most a summary keeps (six nodes, each title and point 2,000 characters) would be laid
// out whole, some 48,000 characters of wrapped text, only to be scaled into the card 170 high, in one turn
// of the UI thread before the lecture page's first frame. The card shows a few lines of each text; the
// full-screen view shows them whole.
TEST(LectureDiagramPreviewTest, LongTextsShowAFewLinesInTheCardAndWholeInTheFullScreenView) {
  LogCapture warnings;
  ScreenHarness screen(QStringLiteral("en"));
  const QString longText = QStringLiteral("membrane transport ").repeated(105).left(2'000);
  QList<LectureDiagramNode> nodes;
  for (int n = 0; n < 6; ++n) nodes.append(LectureDiagramNode(longText, {longText, longText, QStringLiteral("Short point")}));
  LectureDiagramModel diagram;
  diagram.setSummary(summaryWith(QString(), LectureDiagram(longText, nodes)));
  QQuickItem* page = screen.showQml(kPreview);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("diagram", QVariant::fromValue(&diagram));
  QQuickItem* preview = find(screen, QStringLiteral("diagramPreview"));
  ASSERT_TRUE(shown(preview));
  ASSERT_TRUE(waitUntil([&] { return allNamed(preview, QStringLiteral("diagramNodePoint")).size() == 18; }));

  const auto linesOf = [](QQuickItem* text) { return text->property("lineCount").toInt(); };
  QList<QQuickItem*> texts = allNamed(preview, QStringLiteral("diagramNodeTitle"));
  texts += allNamed(preview, QStringLiteral("diagramNodePoint"));
  texts += allNamed(preview, QStringLiteral("diagramTitle"));
  ASSERT_EQ(texts.size(), 6 + 18 + 1);
  for (QQuickItem* text : texts) {
    const bool isLong = text->property("text").toString().size() > 100;
    EXPECT_LE(linesOf(text), 4) << text->objectName().toStdString();
    EXPECT_EQ(text->property("truncated").toBool(), isLong) << text->objectName().toStdString();
  }
  screen.screenshot(QStringLiteral("diagram-preview-long"));

  clickItem(screen.window(), preview);
  QQuickItem* zoomView = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(zoomView = find(screen, QStringLiteral("diagramZoomView"))); }));
  const QList<QQuickItem*> wholePoints = allNamed(zoomView, QStringLiteral("diagramNodePoint"));
  ASSERT_EQ(wholePoints.size(), 18);
  for (QQuickItem* point : wholePoints) {
    EXPECT_FALSE(point->property("truncated").toBool());
    if (point->property("text").toString().size() > 100) {
      EXPECT_GT(linesOf(point), 10);
    }
  }
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

TEST_P(LectureWidgetsScreenTest, ANewPictureReplacesTheShownOneInPlace) {
  LogCapture warnings;
  ScreenHarness screen(language());
  LectureDiagramModel diagram;
  diagram.setSummary(summaryWith(base64Picture(QColor(0xC6, 0x28, 0x28)), sampleDiagram(language())));
  QQuickItem* page = screen.showQml(kPreview);
  ASSERT_NE(page, nullptr) << screen.errors().toStdString();
  page->setProperty("diagram", QVariant::fromValue(&diagram));

  QQuickItem* picture = nullptr;
  ASSERT_TRUE(waitUntil([&] { return shown(picture = find(screen, QStringLiteral("diagramPicture"))); }))
      << warnings.warnings().join('\n').toStdString();
  EXPECT_FALSE(find(screen, QStringLiteral("diagramCanvas"))->isVisible()) << "the picture wins over the structure";
  screen.screenshot(QStringLiteral("diagram-picture"));
  // A point of the picture's coloured field, left of the white disc.
  const QPoint field = pointOn(picture, 0.15, 0.5);
  const auto shownColour = [&] { return screen.window().grabWindow().pixelColor(field); };
  EXPECT_GT(shownColour().red(), 150);
  EXPECT_LT(shownColour().blue(), 100);

  // A new diagram picture arrives: the same item draws it without the view being opened again.
  diagram.setSummary(summaryWith(base64Picture(QColor(0x15, 0x65, 0xC0)), sampleDiagram(language())));
  EXPECT_EQ(find(screen, QStringLiteral("diagramPicture")), picture);
  EXPECT_TRUE(waitUntil([&] { return shownColour().blue() > 150 && shownColour().red() < 100; }))
      << "shown: " << shownColour().name().toStdString();
  EXPECT_TRUE(warnings.warnings().isEmpty()) << warnings.warnings().join('\n').toStdString();
}

const auto kLanguageName = [](const auto& info) {
  return std::string(info.param == std::string("zh-Hant") ? "zhHant" : info.param);
};

INSTANTIATE_TEST_SUITE_P(Languages, LectureWidgetsScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);
INSTANTIATE_TEST_SUITE_P(Languages, PlayerBarScreenTest, ::testing::Values("en", "ar", "zh-Hant"), kLanguageName);

}  // namespace
