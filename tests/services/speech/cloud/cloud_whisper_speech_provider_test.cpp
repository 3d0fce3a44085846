// The cloud live engine's provider against a loopback Whisper server: one request at a time, the newest
// waiting window wins (the replaced files are deleted), a final mark survives replacement, a failed or
// stalled window is an error event and the next window is still sent, and a stop drains and commits.

#include "services/speech/cloud/cloud_whisper_speech_provider.h"

#include "services/audio/wav_pcm.h"
#include "services/speech/cloud/whisper_state_error.h"
#include "services/speech/transcription_settings.h"

#include "support/audio_fixtures.h"
#include "support/await.h"
#include "support/fake_http_server.h"
#include "support/in_memory_preference_store.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QTcpServer>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;
using test_support::waitUntil;

namespace {

// Stands in for the capture's window stream.
class WindowSource : public QObject {
  Q_OBJECT
 signals:
  // The fixture passes this signal to the provider's attachChunks, so emitting it from a test body
  // plays the part of a captured window.
  void window(const SttAudioWindow& window);
};

// One event heard on the transcript stream. An error is stored with its message as the text and
// isFinal false, so seen_ keeps transcripts and errors in the order they arrived and one list
// comparison checks both.
struct Seen {
  QString text;
  bool isFinal = false;
  bool error = false;
  bool operator==(const Seen&) const = default;
};
// The error flag is looked at before isFinal, so a failed comparison prints "error", "final" or
// "partial" followed by the text.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << (s.error ? "error " : s.isFinal ? "final " : "partial ") << s.text.toStdString();
}

// Gives the body of the first form part called `name`. A body that can't be read as a form and a
// form without that part both give an empty array, so a caller that expects empty content couldn't
// tell these apart.
QByteArray part(const RecordedRequest& request, const QByteArray& name) {
  const auto parts = test_support::readMultipart(request.header("Content-Type"), request.body);
  if (!parts) return {};
  for (const auto& p : *parts) {
    if (p.name == name) return p.body;
  }
  return {};
}

// Sets up a loopback server and a store that points at it. A test fills answers_ first, calls
// start(), then emits windows on source_ and checks the server's requests against seen_. Window
// files must be made with window(), which keeps their bytes for later comparison.
class CloudWhisperProviderTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_TRUE(server_.listen());
    store_ = std::make_shared<test_support::InMemoryPreferenceStore>();
    // The clients that start() creates get no address of their own (std::nullopt), so the stored
    // one leads them to the loopback server. It has to be stored before the provider is
    // initialized.
    TranscriptionSettings::saveWhisperHttpBaseUrl(*store_, QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));
    // Answers are used up in the order of arrival, one per request. A request beyond the script
    // gets an empty text, so a surplus request shows in the server's request count.
    server_.setHandler([this](const RecordedRequest&) {
      ScriptedResponse answer;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      } else {
        answer = ScriptedResponse::ok(R"({"text":""})");
      }
      return answer;
    });
  }

  void TearDown() override {
    // provider_ is null in a test that builds its own provider; such a test disposes of it itself.
    // Disposal is awaited before the base class tears down its part.
    if (provider_) awaitTask(provider_->dispose());
    TempDirTest::TearDown();
  }

  // Brings a provider to the listening state in the order it needs: create, initialize, attach the
  // window stream, start listening. The stream is connected to seen_ last, which loses nothing
  // because the tests emit their first window after start() has returned.
  std::shared_ptr<CloudWhisperSpeechProvider> start(HttpWhisperTimeouts timeouts = {}) {
    CloudWhisperSpeechProvider::Options options;
    options.store = store_;
    // The time-outs are captured by value, as the provider holds this factory after start() and
    // its parameter are gone.
    options.createClient = [timeouts] {
      return std::make_unique<HttpWhisperClient>(HttpWhisperClient::_createClient(), std::nullopt, timeouts);
    };
    provider_ = CloudWhisperSpeechProvider::create(std::move(options));
    awaitTask(provider_->initialize(QStringLiteral("zh-TW")));
    provider_->attachChunks(SignalStream<SttAudioWindow>(&source_, &WindowSource::window));
    stream_ = provider_->startListening();
    QObject::connect(stream_.get(), &TranscriptStream::transcript, stream_.get(),
                     [this](const TranscriptEvent& e) { seen_.append({e.text, e.isFinal, false}); });
    QObject::connect(stream_.get(), &TranscriptStream::error, stream_.get(),
                     [this](const QString& message) { seen_.append({message, false, true}); });
    return provider_;
  }

  // A window file of its own content, `name` in the temporary folder.
  SttAudioWindow window(const QString& name, qint64 startMs, bool isFinal = false, qint64 durationMs = 10'000) {
    const QString path = tempPath(name + QStringLiteral(".wav"));
    // The pattern's second argument is the number of windows made so far plus one: the first file
    // gets 1, the second 2. The contents therefore differ, and a request's bytes tell which window
    // it carried.
    awaitTask(WavPcm::writeFile(path, test_support::pcmPattern(3200, static_cast<int>(contents_.size()) + 1)));
    // Read back now, because the provider deletes the file once it has been sent or replaced.
    contents_[path] = test_support::readBytes(path);
    return {path, startMs, durationMs, isFinal};
  }

  // A 200 answer whose delay keeps the request open, which gives a test time to emit further
  // windows while it runs.
  static ScriptedResponse answer(const char* json, std::chrono::milliseconds delay = 0ms) {
    ScriptedResponse response = ScriptedResponse::ok(json);
    response.delay = delay;
    return response;
  }

  // The audio file that a request carried.
  QByteArray sentFile(int request) const { return part(server_.requests().at(request), "file"); }

  // Members are destroyed in reverse order, so the server and source_ outlive the provider and the
  // stream declared below them.
  FakeHttpServer server_;
  std::shared_ptr<test_support::InMemoryPreferenceStore> store_;
  std::deque<ScriptedResponse> answers_;
  WindowSource source_;
  std::shared_ptr<CloudWhisperSpeechProvider> provider_;
  std::shared_ptr<TranscriptStream> stream_;
  QList<Seen> seen_;
  QMap<QString, QByteArray> contents_;  // each window file's bytes, kept after the file is deleted
};

TEST_F(CloudWhisperProviderTest, InitializeFailsWhenTheServersPortIsClosed) {
  // Listening briefly and closing again yields a port number that nothing answers on.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  // Replaces the loopback server's address from SetUp, so that server plays no part here.
  TranscriptionSettings::saveWhisperHttpBaseUrl(*store_, QStringLiteral("http://127.0.0.1:%1").arg(port));
  CloudWhisperSpeechProvider::Options options;
  options.store = store_;
  // No createClient is set, so this test runs with the provider's default client.
  auto provider = CloudWhisperSpeechProvider::create(std::move(options));
  try {
    awaitTask(provider->initialize(QStringLiteral("en-US")));
    FAIL() << "a closed port must fail";
  } catch (const WhisperStateError& error) {
    EXPECT_TRUE(error.message().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << error.message().toStdString();
  }
  awaitTask(provider->dispose());
}

TEST_F(CloudWhisperProviderTest, OneRequestAtATimeAndTheNewestWindowWins) {
  // The 400 ms hold the request for a open while b, c and d arrive: b waits, c replaces b, d
  // replaces c. The second answer therefore belongs to d.
  answers_ = {answer(R"({"text":"alpha"})", 400ms), answer(R"({"text":"delta"})")};
  start();
  // The four files are written before the first window is emitted, so that writing them doesn't
  // use up the 400 ms.
  const SttAudioWindow a = window(QStringLiteral("a"), 0);
  const SttAudioWindow b = window(QStringLiteral("b"), 1000);
  const SttAudioWindow c = window(QStringLiteral("c"), 2000);
  const SttAudioWindow d = window(QStringLiteral("d"), 3000);
  emit source_.window(a);
  // The request for a must have reached the server before b comes, or the test wouldn't show what
  // happens to windows that arrive during a request.
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));
  emit source_.window(b);
  emit source_.window(c);
  emit source_.window(d);
  // The replaced windows' files go; nothing more is sent while the first request runs.
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(*b.path) && !QFileInfo::exists(*c.path); }));
  // Holds as long as the first answer is still delayed; the deletion of b and c must not wait for
  // that answer.
  EXPECT_EQ(server_.requests().size(), 1);
  // The server records a request before its transcript reaches the stream, so both counts are
  // awaited.
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 2 && seen_.size() == 2; }));
  EXPECT_EQ(sentFile(0), contents_.value(*a.path));
  EXPECT_EQ(sentFile(1), contents_.value(*d.path));
  // The provider was initialized with "zh-TW"; the server is sent the bare language code.
  EXPECT_EQ(part(server_.requests().at(1), "language"), "zh");
  EXPECT_EQ(seen_, (QList<Seen>{{"alpha", false, false}, {"delta", false, false}}));
  // Sent windows are deleted too.
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(*a.path) && !QFileInfo::exists(*d.path); }));
  // Gives a leftover window one more turn of the event loop to go out before the count is checked
  // again.
  QCoreApplication::processEvents();
  EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(CloudWhisperProviderTest, AFinalMarkSurvivesItsWindowsReplacement) {
  answers_ = {answer(R"({"text":"alpha"})", 300ms), answer(R"({"text":"gamma"})")};
  start();
  emit source_.window(window(QStringLiteral("a"), 0));
  ASSERT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));
  // b waits behind a and carries the final mark. c has no mark of its own and replaces b before
  // the 300 ms answer is in, so the mark has to move over to c.
  emit source_.window(window(QStringLiteral("b"), 1000, true));
  const SttAudioWindow c = window(QStringLiteral("c"), 2000);
  emit source_.window(c);
  ASSERT_TRUE(waitUntil([&] { return seen_.size() == 2; }));
  // C went out in B's place and is final: the partial "alpha" is committed (C's answer text only counts
  // when no partial waits).
  EXPECT_EQ(seen_, (QList<Seen>{{"alpha", false, false}, {"alpha", true, false}}));
  // Three windows but two requests: b was never sent.
  EXPECT_EQ(server_.requests().size(), 2);
}

TEST_F(CloudWhisperProviderTest, AStalledOrFailedWindowIsAnErrorAndTheNextIsSent) {
  ScriptedResponse stalled;
  stalled.noAnswer = true;
  ScriptedResponse refused = ScriptedResponse::withStatus(502);
  refused.body = "bad gateway";
  answers_ = {stalled, refused, answer(R"({"text":"after"})")};
  HttpWhisperTimeouts timeouts;
  // The first answer never comes, so this limit on waiting for the response head is what turns
  // window a into an error.
  timeouts.inferenceHead = 300ms;
  start(timeouts);
  const SttAudioWindow a = window(QStringLiteral("a"), 0);
  emit source_.window(a);
  // The next window is emitted after the previous error has been seen. Otherwise a window could be
  // replaced while waiting, and the scripted answers would meet the wrong windows.
  ASSERT_TRUE(waitUntil([&] { return seen_.size() == 1; }));
  EXPECT_TRUE(seen_.at(0).error);
  emit source_.window(window(QStringLiteral("b"), 1000));
  ASSERT_TRUE(waitUntil([&] { return seen_.size() == 2; }));
  EXPECT_TRUE(seen_.at(1).error);
  EXPECT_TRUE(seen_.at(1).text.contains(QStringLiteral("502"))) << seen_.at(1).text.toStdString();
  emit source_.window(window(QStringLiteral("c"), 2000));
  ASSERT_TRUE(waitUntil([&] { return seen_.size() == 3; }));
  EXPECT_EQ(seen_.at(2), (Seen{"after", false, false}));
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(*a.path); })) << "a failed window's file goes too";
  // An error event doesn't end the stream; the transcript "after" came over the same one.
  EXPECT_FALSE(stream_->isClosed());
}

TEST_F(CloudWhisperProviderTest, StopTranscribesWhatWaitsAndCommitsTheTail) {
  // In this 10 s window "one" ends at 3 s and is committed at once, while "tail", from 3 s to 9 s,
  // stays partial. That gives two events for one answer.
  answers_ = {answer(R"({"text":"one tail","segments":[{"text":"one","start":0,"end":3},{"text":"tail","start":3,"end":9}]})"),
              answer(R"({"text":"tail two"})", 200ms)};
  start();
  provider_->setLecturePrompt(QStringLiteral("Calculus"), {QStringLiteral("derivative")});
  emit source_.window(window(QStringLiteral("a"), 0));
  ASSERT_TRUE(waitUntil([&] { return seen_.size() == 2; }));
  EXPECT_EQ(seen_, (QList<Seen>{{"one", true, false}, {"tail", false, false}}));

  bool closed = false;
  QObject::connect(stream_.get(), &TranscriptStream::done, stream_.get(), [&] { closed = true; });
  const SttAudioWindow b = window(QStringLiteral("b"), 5000);
  emit source_.window(b);
  // Called without waiting for b's answer, which is delayed by 200 ms. The awaited stop must
  // therefore cover b's request, its partial "tail two" and the final that commits it, as the list
  // below shows.
  awaitTask(provider_->stopListening());
  EXPECT_TRUE(closed);
  EXPECT_EQ(seen_, (QList<Seen>{{"one", true, false},
                                {"tail", false, false},
                                {"tail two", false, false},
                                {"tail two", true, false}}));
  // The second window's prompt carries the course and the final heard before it.
  ASSERT_EQ(server_.requests().size(), 2);
  const QString prompt = QString::fromUtf8(part(server_.requests().at(1), "prompt"));
  EXPECT_TRUE(prompt.contains(QStringLiteral("Calculus"))) << prompt.toStdString();
  EXPECT_TRUE(prompt.contains(QStringLiteral("one"))) << prompt.toStdString();
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(*b.path); }));

  // Listening again starts a fresh stream; a second start while listening is refused.
  stream_ = provider_->startListening();
  EXPECT_THROW(provider_->startListening(), std::exception);
}

TEST_F(CloudWhisperProviderTest, WindowsWhilePausedAreNotTaken) {
  start();
  awaitTask(provider_->pauseListening());
  const SttAudioWindow a = window(QStringLiteral("a"), 0);
  emit source_.window(a);
  // Lets a delivery that was queued happen now, so that the empty request list means the window
  // was refused and not merely late.
  QCoreApplication::processEvents();
  EXPECT_TRUE(server_.requests().isEmpty());
  // The provider deletes the files of windows it has taken; this one it didn't take, so the file
  // isn't its to delete.
  EXPECT_TRUE(QFileInfo::exists(*a.path)) << "a window nobody took stays on disk";
  awaitTask(provider_->resumeListening());
  emit source_.window(window(QStringLiteral("b"), 1000));
  EXPECT_TRUE(waitUntil([&] { return server_.requests().size() == 1; }));
}

}  // namespace

#include "cloud_whisper_speech_provider_test.moc"
