// The voiced-time meter: its model on disk or fetched once from a loopback server, its detector in a
// "live-stt" worker started for the detector alone, and every way it degrades to counting whole chunks.
// The real Silero model of the build's assets; speech made with espeak-ng.

#include "services/speech/cloud/silero_vad_meter.h"
#include "services/speech/speech_fixture.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

#include <sys/types.h>

using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::ScriptedResponse;

namespace {

QByteArray realModel() { return test_support::readBytes(test_support::buildDir() + QStringLiteral("/data/assets/vad/silero_vad.onnx")); }

bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// The sum of the meter's answers for `pcm` in 100 ms chunks.
qint64 voicedOf(SileroVadMeter& meter, const QByteArray& pcm) {
  qint64 total = 0;
  for (qsizetype at = 0; at < pcm.size(); at += 3200) total += awaitTask(meter.voicedMs(pcm.mid(at, 3200)));
  return total;
}

class SileroVadMeterTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());
    ASSERT_GT(realModel().size(), SileroVadMeter::kMinModelBytes);
  }

  SileroVadMeterOptions options() {
    SileroVadMeterOptions options;
    options.modelRoot = [root = tempPath()]() -> QCoro::Task<QString> { co_return root; };
    options.source = server_.url(QStringLiteral("/vad/silero_vad.onnx"));
    options.downloadTimeout = std::chrono::seconds(10);
    options.worker.program = test_support::buildDir() + QStringLiteral("/data/live-stt-worker");
    return options;
  }

  QString modelPath() { return tempPath(QStringLiteral("vad_models/silero_vad.onnx")); }

  void store(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(test_support::writeBytes(path, bytes));
  }

  FakeHttpServer server_;
};

TEST_F(SileroVadMeterTest, WithoutADetectorEveryChunkCountsWhole) {
  SileroVadMeter meter(options());  // not prepared: no detector yet
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(32'000, '\x10'))), 1000);
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(3'200, '\x10'))), 100);
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(31, '\x10'))), 0);
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray())), 0);
  EXPECT_FALSE(meter.ready());
  EXPECT_TRUE(server_.requests().isEmpty()) << "nothing is fetched before prepare";
}

struct ModelCase {
  const char* name;
  qint64 storedBytes;     // -1: no model file; 0: the real model
  qint64 partBytes;       // a left-over "silero_vad.onnx.part" of the real model's first bytes (0: none)
  int status;             // the server's answer to the download
  qint64 bodyBytes;       // -1: the real model
  int requests;           // downloads made
  qint64 fileBytesAfter;  // -1: no model file afterwards; 0: the real model
  bool ready;
};
void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class SileroVadMeterModel : public SileroVadMeterTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(SileroVadMeterModel, IsUsedFetchedOnceOrMissed) {
  const ModelCase& c = GetParam();
  const QByteArray model = realModel();
  if (c.storedBytes == 0) store(modelPath(), model);
  if (c.storedBytes > 0) store(modelPath(), QByteArray(c.storedBytes, 'm'));
  if (c.partBytes > 0) store(modelPath() + QStringLiteral(".part"), model.left(c.partBytes));
  ScriptedResponse answer = ScriptedResponse::withStatus(c.status);
  answer.body = c.bodyBytes < 0 ? model : QByteArray(c.bodyBytes, 'b');
  server_.setHandler([answer](const test_support::RecordedRequest&) { return answer; });

  SileroVadMeter meter(options());
  awaitTask(meter.prepare());
  awaitTask(meter.prepare());  // the same load, not a second one
  EXPECT_EQ(server_.requests().size(), c.requests);
  const QFileInfo file(modelPath());
  if (c.fileBytesAfter < 0) {
    EXPECT_FALSE(file.exists());
  } else {
    EXPECT_EQ(test_support::readBytes(modelPath()), c.fileBytesAfter == 0 ? model : QByteArray(c.fileBytesAfter, 'b'));
  }
  if (c.requests > 0 && c.fileBytesAfter != -1) {
    EXPECT_FALSE(QFileInfo::exists(modelPath() + QStringLiteral(".part"))) << "a written download leaves no partial file";
  }
  EXPECT_EQ(meter.ready(), c.ready);
  // A meter without a detector measures whole chunks.
  if (!c.ready) {
    EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(3'200, '\0'))), 100);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SileroVadMeterModel,
    ::testing::Values(
        ModelCase{"storedModelIsUsed", 0, 0, 404, 0, 0, 0, true},
        // Exactly 102,400 bytes on disk do not count: the model is fetched again and replaces them.
        ModelCase{"storedAtTheLimitIsFetchedAgain", 102'400, 0, 200, -1, 1, 0, true},
        ModelCase{"missingIsFetched", -1, 0, 200, -1, 1, 0, true},
        // A body of exactly 102,400 bytes is kept (the library then refuses it: no detector).
        ModelCase{"bodyAtTheLimitIsKept", -1, 0, 200, 102'400, 1, 102'400, false},
        ModelCase{"bodyBelowTheLimitIsRefused", -1, 0, 200, 102'399, 1, -1, false},
        ModelCase{"failedDownloadGivesNoModel", -1, 0, 404, 0, 1, -1, false},
        // A download cut off earlier left only its partial file: that is not the model.
        ModelCase{"leftOverPartIsNotTheModel", -1, 500'000, 503, 0, 1, -1, false},
        ModelCase{"leftOverPartIsReplacedByADownload", -1, 500'000, 200, -1, 1, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SileroVadMeterTest, TheRealDetectorHearsSpeechAndNotSilence) {
  const QByteArray speech = test_support::speechPcm(QStringLiteral("The derivative of a function measures how it changes."));
  ASSERT_GT(speech.size(), 32'000) << "espeak-ng and sox are needed";
  store(modelPath(), realModel());

  SileroVadMeter silent(options());
  awaitTask(silent.prepare());
  ASSERT_TRUE(silent.ready());
  EXPECT_EQ(voicedOf(silent, QByteArray(5 * 32'000, '\0')), 0);

  SileroVadMeter meter(options());
  awaitTask(meter.prepare());
  ASSERT_TRUE(meter.ready());
  const qint64 voiced = voicedOf(meter, speech);
  EXPECT_GT(voiced, 500);
  EXPECT_LE(voiced, speech.size() / 32);
}

// The Identity model with a documentation text that makes it larger than the size limit: still valid
// ONNX, so the meter hands it to its detector.
QByteArray paddedIdentityOnnx() {
  const QByteArray doc(110'000, 'p');
  QByteArray field("\x32");  // field 6 (doc_string), length-delimited
  quint32 length = static_cast<quint32>(doc.size());
  while (length >= 0x80) {
    field.append(static_cast<char>((length & 0x7f) | 0x80));
    length >>= 7;
  }
  field.append(static_cast<char>(length));
  return speech_fixture::identityOnnx() + field + doc;
}

TEST_F(SileroVadMeterTest, AModelThatEndsTheDetectorsProcessLeavesTheApplicationRunning) {
  // Started directly, the detector-only worker dies on the 75-byte file and its start fails.
  store(tempPath(QStringLiteral("identity.onnx")), speech_fixture::identityOnnx());
  ASSERT_EQ(speech_fixture::identityOnnx().size(), 75);
  LiveSttWorkerOptions worker = options().worker;
  try {
    awaitTask(LiveSttWorker::spawnDetector(tempPath(QStringLiteral("identity.onnx")), worker));
    FAIL() << "the detector cannot be made from this file";
  } catch (const LiveSttWorkerError& error) {
    // The library ended the worker's process: in the application's own process this would have ended
    // the application.
    EXPECT_TRUE(error.message().contains(QStringLiteral("exit code 255"))) << error.message().toStdString();
  }

  // As the meter's model: the meter stays without a detector and counts every chunk as voiced.
  store(modelPath(), paddedIdentityOnnx());
  SileroVadMeter meter(options());
  awaitTask(meter.prepare());
  EXPECT_TRUE(server_.requests().isEmpty()) << "the stored file counts as present";
  EXPECT_FALSE(meter.ready());
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(3'200, '\0'))), 100);
}

TEST_F(SileroVadMeterTest, AWorkerThatDiesOrACloseLeavesWholeChunks) {
  store(modelPath(), realModel());
  SileroVadMeter meter(options());
  awaitTask(meter.prepare());
  ASSERT_TRUE(meter.ready());
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(32'000, '\0'))), 0);
  const qint64 pid = meter.workerProcessId();
  ASSERT_TRUE(processAlive(pid));
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  ASSERT_TRUE(test_support::waitUntil([&] { return !processAlive(pid) || !meter.ready(); }));
  EXPECT_EQ(awaitTask(meter.voicedMs(QByteArray(32'000, '\0'))), 1000);
  EXPECT_FALSE(meter.ready());

  SileroVadMeter closed(options());
  awaitTask(closed.prepare());
  ASSERT_TRUE(closed.ready());
  const qint64 closedPid = closed.workerProcessId();
  awaitTask(closed.close());
  EXPECT_FALSE(closed.ready());
  EXPECT_EQ(awaitTask(closed.voicedMs(QByteArray(32'000, '\0'))), 1000);
  awaitTask(closed.prepare());  // the same finished load: no detector comes back
  EXPECT_FALSE(closed.ready());
  EXPECT_TRUE(test_support::waitUntil([&] { return !processAlive(closedPid); })) << "the worker ends";
}

}  // namespace
