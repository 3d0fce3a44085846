// Whole-recording transcription end to end: a real database file holding the recording and its course,
// WAV files of the app's own format written here, the real gateway over in-memory stores with a stored
// session (its forced refresh answered by a fake sign-in server), and a loopback fake of the backend read
// as multipart forms.

#include "services/speech/cloud/file_stt_service.h"

#include "l10n/l10n.h"
#include "platform/preference_keys.h"
#include "services/ai/ai_client_fixture.h"
#include "services/ai/ai_key_missing_exception.h"
#include "services/ai/chatgpt_test_tokens.h"
#include "services/audio/wav_pcm.h"
#include "services/speech/cloud/chatgpt_transcribe_exception.h"
#include "services/speech/cloud/file_stt_error.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fixed_data_root.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secure_store.h"
#include "support/multipart_reader.h"
#include "support/qt_printers.h"
#include "support/temp_database.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using test_support::awaitTask;
using test_support::FakeHttpServer;
using test_support::MultipartPart;
using test_support::RecordedRequest;
using test_support::ScriptedResponse;

namespace {

// Sample bytes per second of audio in the WAV files written here: a 60 s chunk holds 60 * 32000 =
// 1,920,000 bytes after its header. writeWav and the expected chunk sizes both count with it.
constexpr qint64 kBytesPerSecond = 32000;

// An answer with the JSON body {"text": ...}. The JSON library does the escaping, so texts with
// quotes, line breaks or characters outside ASCII can be scripted as they are.
ScriptedResponse textAnswer(const QString& text) {
  ScriptedResponse response;
  response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  nlohmann::json body;
  body["text"] = text.toStdString();
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

// The stored fields of a transcript segment that the tests compare. Equality covers the speaker
// too, so a row that differs in nothing but its speaker name fails.
struct SegmentRow {
  QString text;
  qint64 startMs;
  qint64 endMs;
  QString speaker;
  friend bool operator==(const SegmentRow&, const SegmentRow&) = default;
};

// Wires the real service, gateway and repositories to a temporary database, with two loopback
// servers: `backend` takes the audio and `signIn` answers token refreshes. A test fills `answers`,
// adds a recording, runs the service and then reads back the requests, the rows and the chunk
// folders.
class FileSttServiceTest : public test_support::TempDatabaseTest {
 protected:
  void SetUp() override {
    TempDatabaseTest::SetUp();
    // Error messages and the course sentence in the prompt are compared as English text, so the
    // locale must not depend on the machine.
    setCurrentAppLocale(AppLocale(QStringLiteral("en")));
    ASSERT_TRUE(backend.listen());
    ASSERT_TRUE(signIn.listen());
    // TMPDIR points at this folder from construction on, but the folder itself is made here. It
    // must exist before the service wants to put its chunks there.
    QDir().mkpath(tempPath(QStringLiteral("tmp")));
    QDir().mkpath(tempPath(QStringLiteral("audio")));
    preferences->setString(QString::fromLatin1(preference_keys::kSttLanguage), QStringLiteral("en"));
    // A limit of 80 characters is below both long sentences of the chunk test (120 and 130
    // characters); they come out there as one row each.
    preferences->setInt(QString::fromLatin1(preference_keys::kTranscriptMaxChars), 80);

    database = openDatabase();
    AiGatewayOptions options;
    options.hosts.chatGpt = backend.url(QString());
    options.signIn.signInServer = signIn.url(QString());
    // The gateway measures the session's expiry on this fake clock, the same one the session below
    // is dated with.
    options.clock = clock;
    options.sleeper = sleeper;
    options.signInRequestTimeout = 2s;
    gateway = std::make_shared<AiGateway>(store, options);
    // Signed in with an hour left (3600'000 ms) on the fake clock. The token isn't due for a
    // refresh, so a sign-in request in these tests comes from a refusal by the backend.
    awaitTask(store->saveChatGptSession(ChatGptSession(QStringLiteral("at-1"), QStringLiteral("rt-1"),
                                                       clock->epochMs() + 3600'000, QStringLiteral("acc-1"),
                                                       QStringLiteral("a@b.c"), QStringLiteral("plus"))));
    ChatGptTranscribeOptions transcribe;
    transcribe.readTimeout = 2s;
    transcribe.sleeper = sleeper;
    auto client = std::make_shared<ChatGptTranscribeClient>(http, backend.url(QString()), transcribe);
    // The client is passed in ready-made, so the audio goes to the loopback backend.
    service = std::make_shared<FileSttService>(database, gateway, std::make_shared<RecordingRepository>(database),
                                               std::make_shared<TranscriptRepository>(database), preferences, client);

    // Every request notes the chunk folders that exist while it is answered.
    backend.setHandler([this](const RecordedRequest&) {
      // Taken at the moment of the request, because the chunk folder is gone again once the
      // transcription has ended.
      foldersSeen.append(chunkFolders());
      // The request being answered is already in the list, hence the minus one. Answers are looked
      // up by the request's number since the server started and aren't removed. A test that
      // transcribes several times must therefore pad `answers` for the earlier requests: with 2
      // before, the next one reads answers[2].
      const qsizetype index = backend.requests().size() - 1;
      // Requests beyond the script get an empty text.
      return index < answers.size() ? answers[index] : textAnswer(QString());
    });
  }

  void TearDown() override {
    // The locale is shared by the whole process, so the value from before SetUp is put back for
    // the tests that follow.
    setCurrentAppLocale(appLocale_);
    TempDatabaseTest::TearDown();
  }

  // The chunk folders that exist right now in the test's own temporary folder. An empty list after
  // a run means the service has cleaned up.
  QStringList chunkFolders() const {
    return QDir(tempPath(QStringLiteral("tmp"))).entryList({QStringLiteral("chatgpt_stt_chunks_*")}, QDir::Dirs);
  }

  QString writeWav(const QString& name, qint64 seconds) {
    const QString path = tempPath(QStringLiteral("audio/") + name);
    // Constant sample bytes do, as nothing here listens to the audio; 5 seconds give 160,000 of
    // them. The write is awaited, so the file is complete when its path is returned.
    awaitTask(WavPcm::writeFile(path, QByteArray(seconds * kBytesPerSecond, '\x01')));
    return path;
  }

  // A recording "Week 3" of the course "Physics" with two old segments.
  qint64 addRecording(const QString& audioPath, qint64 durationSec,
                      const QString& courseName = QStringLiteral("Physics")) {
    // The status starts as "completed" so that a test can tell an untouched row from one that a
    // failed run has set to "uploaded".
    RecordingsCompanion::InsertOptions options;
    options.durationSec = durationSec;
    options.audioPath = audioPath;
    options.status = QStringLiteral("completed");
    const qint64 id = awaitTask(database->recordings().insert(RecordingsCompanion::insert(
        1, 1, QStringLiteral("Week 3"), QStringLiteral("audio"), QDateTime::currentDateTime(), options)));
    const qint64 course =
        awaitTask(database->courses().insert(CoursesCompanion::insert(1, courseName, QDateTime::currentDateTime())));
    // The course is tied to the recording by this link row; the course sentence in the prompt
    // depends on it.
    awaitTask(database->lectureCourses().insert(LectureCoursesCompanion::insert(id, course)));
    // Both old segments get start 0 and no end or speaker, so they read back as the rows in
    // oldRows().
    for (const char* text : {"old one", "old two"}) {
      awaitTask(
          database->transcriptSegments().insert(TranscriptSegmentsCompanion::insert(id, 0, QString::fromLatin1(text))));
    }
    return id;
  }

  QString statusOf(qint64 id) {
    return awaitTask(database->recordings().getSingle(SelectQuery(database->recordings().id.equals(id)))).status();
  }

  // Reads through a new repository on the same database, so the rows come from what was stored and
  // not from an object the service uses.
  QList<SegmentRow> segmentsOf(qint64 id) {
    QList<SegmentRow> rows;
    for (const TranscriptSegment& s : awaitTask(TranscriptRepository(database).getSegmentsByRecording(id))) {
      rows.append({s.originalText(), s.startMs(), s.endMs(), s.speakerName()});
    }
    return rows;
  }

  // A body that can't be read as a form gives an empty list, so check the list before taking an
  // element from it.
  QList<MultipartPart> partsOf(qsizetype request) {
    const RecordedRequest& recorded = backend.requests().at(request);
    return test_support::readMultipart(recorded.header("Content-Type"), recorded.body).value_or(QList<MultipartPart>());
  }

  QByteArray field(qsizetype request, const QByteArray& name) {
    for (const MultipartPart& part : partsOf(request)) {
      if (part.name == name) return part.body;
    }
    return "<absent>";
  }

  // Runs a transcription that must fail with an E and returns that exception. Success or another
  // exception is recorded as a test failure and gives nullopt, so the caller has to check the
  // result before using it.
  template <typename E>
  std::optional<E> failureOf(qint64 id) {
    try {
      awaitTask(service->transcribeRecording(id));
      ADD_FAILURE() << "the transcription succeeded";
    } catch (const E& error) {
      return error;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "another failure: " << error.what();
    }
    return std::nullopt;
  }

  // What addRecording's two segments read back as. A test compares with this to show that a failed
  // run left the transcript alone.
  static const QList<SegmentRow>& oldRows() {
    static const QList<SegmentRow> rows{{QStringLiteral("old one"), 0, 0, QStringLiteral("Unknown")},
                                        {QStringLiteral("old two"), 0, 0, QStringLiteral("Unknown")}};
    return rows;
  }

  // The first member, so the variable is set before the other members are built and the guard is
  // destroyed after them.
  test_support::EnvGuard tmpdir{"TMPDIR", tempPath(QStringLiteral("tmp")).toUtf8()};
  FakeHttpServer backend;
  FakeHttpServer signIn;
  QList<ScriptedResponse> answers;
  QList<QStringList> foldersSeen;
  std::shared_ptr<QNetworkAccessManager> http{createHttpClient()};
  // One clock and one sleeper object for the fixture: SetUp hands the clock to the gateway, and
  // the sleeper to both the gateway and the transcription client.
  std::shared_ptr<test_support::FakeClock> clock = std::make_shared<test_support::FakeClock>();
  std::shared_ptr<test_support::RecordingSleeper> sleeper = std::make_shared<test_support::RecordingSleeper>();
  std::shared_ptr<test_support::InMemorySecureStore> secure = std::make_shared<test_support::InMemorySecureStore>();
  std::shared_ptr<test_support::InMemoryPreferenceStore> preferences =
      std::make_shared<test_support::InMemoryPreferenceStore>();
  // Built from `secure` and `preferences`, so it must stay declared below them.
  std::shared_ptr<AiSettingsStore> store = std::make_shared<AiSettingsStore>(secure, preferences);
  std::shared_ptr<AppDatabase> database;
  std::shared_ptr<AiGateway> gateway;
  std::shared_ptr<FileSttService> service;

 private:
  // Initialized with the object, which is before SetUp switches to English, so it holds the locale
  // to return to.
  std::optional<AppLocale> appLocale_ = currentAppLocale();
};

// Bad input fails before any request and leaves the row and its segments as they were.
TEST_F(FileSttServiceTest, BadInputFailsBeforeAnyRequestWithTheRowUntouched) {
  const QString missing = tempPath(QStringLiteral("audio/gone.wav"));
  // `arrange` and `message` are functions so that a case's set-up runs on its own turn in the
  // loop. That matters for the last case, which clears the session.
  struct Case {
    const char* name;
    std::function<qint64()> arrange;
    std::function<QString()> message;
  };
  const Case cases[] = {
      {"unknown recording", [] { return qint64(4242); }, [] { return l10n::tr().recordingNotFound("4242"); }},
      {"no audio path", [this] { return addRecording(QString(), 60); },
       [] { return l10n::tr().noAudioToTranscribe(); }},
      {"missing file", [this, missing] { return addRecording(missing, 60); },
       [missing] { return l10n::tr().audioFileNotFound(missing); }},
      {"not signed in",
       [this] {
         // The session is shared by the whole test, so cases added after this one would run signed
         // out as well.
         awaitTask(store->clearChatGptSession());
         return addRecording(writeWav(QStringLiteral("short.wav"), 5), 5);
       },
       [] { return l10n::tr().chatgptNotSignedInGoSettings(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 id = c.arrange();
    try {
      awaitTask(service->transcribeRecording(id));
      ADD_FAILURE() << "the transcription succeeded";
    } catch (const AppError& error) {
      EXPECT_EQ(error.message(), c.message());
    }
    // 4242 stands for a recording that has no row, so there is no status or transcript to compare.
    if (id != 4242) {
      EXPECT_EQ(statusOf(id), QStringLiteral("completed"));
      EXPECT_EQ(segmentsOf(id), oldRows());
    }
  }
  // Checked after the loop, so the empty lists cover the four cases together.
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(signIn.requests().isEmpty());
}

TEST_F(FileSttServiceTest, ALongRecordingGoesInChunksWithTheContextAndCourseInEachPrompt) {
  // 119 + 2 + 129 + 1 = 251 characters in two sentences, long enough that the next prompt can't
  // take the whole text as its context.
  const QString first =
      QString(119, QLatin1Char('a')) + QStringLiteral("! ") + QString(129, QLatin1Char('b')) + QStringLiteral("!");
  // The leading blanks of the first answer must not reach the rows. The second answer is blank,
  // which must neither add a row nor replace the context that the third prompt gets.
  answers = {textAnswer(QStringLiteral("  ") + first), textAnswer(QStringLiteral("   ")), textAnswer("Done!")};
  const qint64 id = addRecording(writeWav(QStringLiteral("lecture.wav"), 150), 150);

  // 150 s are cut into 60 + 60 + 30 s. Here 3 is the number of chunks and also of stored rows,
  // since the first chunk gives two rows and the second none.
  EXPECT_EQ(awaitTask(service->transcribeRecording(id)), 3);

  ASSERT_EQ(backend.requests().size(), 3);
  const QString course = QStringLiteral("This course is Physics（Week 3）.");
  // The last 200 characters of the first text: 251 - 200 = 51 are cut from the front, which leaves
  // 119 - 51 = 68 of the "a"s, and 68 + 2 + 129 + 1 = 200.
  const QString context =
      QString(68, QLatin1Char('a')) + QStringLiteral("! ") + QString(129, QLatin1Char('b')) + QStringLiteral("!");
  // The first chunk has no text before it, so its prompt is the course alone. The third repeats
  // the second's, because the blank answer between them left the context as it was.
  const QByteArray expectedPrompts[] = {course.toUtf8(), (context + QLatin1Char('\n') + course).toUtf8(),
                                        (context + QLatin1Char('\n') + course).toUtf8()};
  const qint64 chunkBytes[] = {60 * kBytesPerSecond, 60 * kBytesPerSecond, 30 * kBytesPerSecond};
  for (qsizetype i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QList<MultipartPart> parts = partsOf(i);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, "language");
    EXPECT_EQ(parts[0].body, "en");
    EXPECT_EQ(parts[1].name, "prompt");
    EXPECT_EQ(parts[1].body, expectedPrompts[i]);
    EXPECT_EQ(parts[2].name, "file");
    EXPECT_EQ(parts[2].contentType, "audio/wav");
    // Each chunk is a WAV file of its own, with its own header before its share of the samples.
    EXPECT_EQ(parts[2].body.size(), WavPcm::headerBytes + chunkBytes[i]);
    EXPECT_EQ(backend.requests()[i].header("Authorization"), "Bearer at-1");
    EXPECT_EQ(foldersSeen[i].size(), 1) << "the chunks lie in one private folder";
  }
  // A chunk's time is shared out by sentence length: 60,000 ms * 120 / 250 = 28,800 ms for the
  // first sentence and the rest for the second. The third chunk starts at 120,000 ms, since the
  // blank one still takes up its minute. The old rows are gone.
  EXPECT_EQ(segmentsOf(id),
            (QList<SegmentRow>{
                {QString(119, QLatin1Char('a')) + QStringLiteral("!"), 0, 28800, QStringLiteral("Unknown")},
                {QString(129, QLatin1Char('b')) + QStringLiteral("!"), 28800, 60000, QStringLiteral("Unknown")},
                {QStringLiteral("Done!"), 120000, 150000, QStringLiteral("Unknown")}}));
  EXPECT_EQ(statusOf(id), QStringLiteral("completed"));
  // The handler saw one folder during each request; after the run it must have been removed.
  EXPECT_TRUE(chunkFolders().isEmpty());
}

// A short app recording goes as its own file; any other file goes whole, spread over the stored duration.
TEST_F(FileSttServiceTest, AShortRecordingOrAnotherFormatGoesWholeOverTheStoredDuration) {
  // Not real audio. The service must pass on a file in another format without looking inside.
  QFile other(tempPath(QStringLiteral("audio/imported.m4a")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(QByteArray(5000, 'm'));
  other.close();
  // endMs is the stored duration in milliseconds, not something measured from the file: the same
  // imported file ends at 90,000 with 90 s stored and at 0 with 0 s stored.
  const struct {
    const char* name;
    QString path;
    qint64 durationSec;
    QByteArray fileName;
    QByteArray contentType;
    qint64 endMs;
  } cases[] = {
      {"45 s recording", writeWav(QStringLiteral("short.wav"), 45), 45, "short.wav", "audio/wav", 45000},
      {"imported file", other.fileName(), 90, "imported.m4a", "audio/mp4", 90000},
      {"imported file below 1 s", other.fileName(), 0, "imported.m4a", "audio/mp4", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = backend.requests().size();
    answers.clear();
    // The handler finds answers by the total number of requests, so the list is filled up to this
    // case's request: with before = 2 it needs three entries.
    for (qsizetype i = 0; i <= before; ++i) answers.append(textAnswer(QStringLiteral("One line only")));
    const qint64 id = addRecording(c.path, c.durationSec);
    EXPECT_EQ(awaitTask(service->transcribeRecording(id)), 1);
    ASSERT_EQ(backend.requests().size(), before + 1);
    const QList<MultipartPart> parts = partsOf(before);
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_EQ(parts.last().fileName, std::optional<QByteArray>(c.fileName));
    EXPECT_EQ(parts.last().contentType, c.contentType);
    QFile sent(c.path);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    // Byte for byte the recording's own file, header included, and under its own name, so it
    // wasn't written anew as a chunk.
    EXPECT_EQ(parts.last().body, sent.readAll());
    EXPECT_EQ(segmentsOf(id),
              (QList<SegmentRow>{{QStringLiteral("One line only"), 0, c.endMs, QStringLiteral("Unknown")}}));
  }
}

// A refused token is refreshed once per chunk; the new session serves the later chunks too.
TEST_F(FileSttServiceTest, ARefusedTokenIsRefreshedOnceAndASecondRefusalEndsTheTranscription) {
  // A sign-in server's reply to a refresh. The access token is a made-up one for account "acc-1",
  // the account of the session stored in SetUp; `refresh` names the next refresh token.
  const auto tokenReply = [](const char* refresh) {
    ScriptedResponse response;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    response.body = QByteArray::fromStdString(nlohmann::json{
        {"access_token", chatgpt_test::jwt(chatgpt_test::claims("acc-1")).toStdString()},
        {"refresh_token", refresh},
        {"expires_in", 3600}}.dump());
    return response;
  };
  // Builds the expected header from the same claims as the reply, so it equals the token the
  // gateway receives.
  const QByteArray fresh = "Bearer " + chatgpt_test::jwt(chatgpt_test::claims("acc-1")).toUtf8();

  signIn.enqueue(tokenReply("rt-2"));
  // Four answers for three chunks: the first chunk is refused with 401 and sent again after the
  // refresh, then the other two follow.
  answers = {ScriptedResponse::withStatus(401), textAnswer("One."), textAnswer("Two."), textAnswer("Three.")};
  const qint64 id = addRecording(writeWav(QStringLiteral("lecture.wav"), 150), 150);
  EXPECT_EQ(awaitTask(service->transcribeRecording(id)), 3);
  EXPECT_EQ(signIn.requests().size(), 1);
  ASSERT_EQ(backend.requests().size(), 4);
  EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer at-1");
  // The later chunks go out with the new token straight away; a chunk that still used "at-1" would
  // fail here.
  for (qsizetype i = 1; i < 4; ++i) EXPECT_EQ(backend.requests()[i].header("Authorization"), fresh) << i;
  EXPECT_EQ(partsOf(1).last().body, partsOf(0).last().body) << "the refused chunk is sent again";

  signIn.enqueue(tokenReply("rt-3"));
  const qsizetype before = backend.requests().size();
  answers.clear();
  // Four requests have been made by now, so the list is filled to six. The two that count are the
  // first chunk's attempt and its repeat after the refresh.
  for (qsizetype i = 0; i < before + 2; ++i) answers.append(ScriptedResponse::withStatus(401));
  const qint64 second = addRecording(writeWav(QStringLiteral("again.wav"), 150), 150);
  const auto refusal = failureOf<ChatGptTranscribeException>(second);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->message(), l10n::tr().chatgptLoginExpiredGoSettings());
  // Counted over both halves: one refresh for each transcription, so the second refusal didn't
  // start another.
  EXPECT_EQ(signIn.requests().size(), 2);
  // The second refusal ends the run, so the remaining chunks of this 150 s recording are not sent.
  EXPECT_EQ(backend.requests().size(), before + 2);
  EXPECT_EQ(statusOf(second), QStringLiteral("uploaded"));
  EXPECT_EQ(segmentsOf(second), oldRows());
  EXPECT_TRUE(chunkFolders().isEmpty());
}

// Whatever fails after the start, the old transcript stays, the status is "uploaded" and no chunk is left.
TEST_F(FileSttServiceTest, AFailureAfterTheStartKeepsTheOldTranscript) {
  QFile big(tempPath(QStringLiteral("audio/huge.mp3")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Resizing gives the file its length without writing 26,000,000 bytes from here. The message
  // shows that size as "26.0", so it counts in millions of bytes.
  ASSERT_TRUE(big.resize(26'000'000));
  big.close();
  struct Case {
    const char* name;
    QString path;
    qint64 durationSec;
    // Makes the database refuse new segments for this case, so that the failure comes after the
    // text has been received.
    bool refuseInserts;
    QString message;
    qsizetype requests;
  };
  // The failures fall at different stages: after three answers without text, while the rows are
  // stored, and before a request is made. An empty message means the wording isn't compared, as it
  // comes from the database.
  const Case cases[] = {
      {"every chunk empty", writeWav(QStringLiteral("quiet.wav"), 150), 150, false, l10n::tr().chatgptNoText(), 3},
      {"the insert fails", writeWav(QStringLiteral("lecture.wav"), 45), 45, true, QString(), 1},
      {"too large to send", big.fileName(), 600, false, l10n::tr().audioTooLarge("26.0"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = backend.requests().size();
    answers.clear();
    for (qsizetype i = 0; i < before + c.requests; ++i) {
      // The insert case needs a text, or the run would end for lack of one and not reach the
      // insert.
      answers.append(textAnswer(c.refuseInserts ? QStringLiteral("Fresh text.") : QString()));
    }
    const qint64 id = addRecording(c.path, c.durationSec);
    if (c.refuseInserts) {
      // Created after addRecording, which inserts the old segments itself and would be refused
      // too. Since the old rows must still be there afterwards, replacing a transcript may not
      // lose them when the insert of the new ones fails.
      awaitTask(
          database->customStatement(QStringLiteral("CREATE TRIGGER refuse_segments BEFORE INSERT ON "
                                                   "transcript_segments BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    try {
      awaitTask(service->transcribeRecording(id));
      ADD_FAILURE() << "the transcription succeeded";
    } catch (const std::exception& error) {
      if (!c.message.isEmpty()) {
        EXPECT_EQ(QString::fromUtf8(error.what()), c.message);
      }
    }
    // Dropped again before the next case adds its recording, for the same reason.
    if (c.refuseInserts) awaitTask(database->customStatement(QStringLiteral("DROP TRIGGER refuse_segments")));
    EXPECT_EQ(backend.requests().size(), before + c.requests);
    // The status does change once a run has started, even in the case that sends nothing; the old
    // rows stay as they were.
    EXPECT_EQ(statusOf(id), QStringLiteral("uploaded"));
    EXPECT_EQ(segmentsOf(id), oldRows());
    EXPECT_TRUE(chunkFolders().isEmpty());
  }
}

// The provided service works on the container's database and repositories and sends to the stored host.
TEST_F(FileSttServiceTest, TheProvidedServiceUsesTheSharedDatabaseAndTheStoredHost) {
  // The container builds its own client, so the loopback address has to come from the stored
  // preferences.
  preferences->setString(QLatin1String(preference_keys::kAiChatGptHost), backend.url(QString()).toString());
  QDir().mkpath(tempPath(QStringLiteral("root")));
  // Replaces the two stores and the data root; the database, gateway and repositories are the ones
  // the container makes itself.
  rx::ProviderContainer container({
      secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(secure)),
      preferenceStoreProvider.overrideWithValue(std::static_pointer_cast<PreferenceStore>(preferences)),
      dataRootProvider.overrideWithValue(std::make_shared<test_support::FixedDataRoot>(tempPath("root"))),
  });
  // The provided gateway counts the session's expiry on the real clock.
  awaitTask(store->saveChatGptSession(ChatGptSession(QStringLiteral("at-9"), QStringLiteral("rt-9"),
                                                     QDateTime::currentMSecsSinceEpoch() + 3600'000,
                                                     QStringLiteral("acc-9"), QString(), QStringLiteral("plus"))));
  answers = {textAnswer(QStringLiteral("Shared."))};
  RecordingsCompanion::InsertOptions options;
  options.durationSec = qint64(5);
  options.audioPath = writeWav(QStringLiteral("provided.wav"), 5);
  // Added through the container's repository and not the fixture's database: the service can find
  // this row only if the container gives both the same database.
  const qint64 id = awaitTask(
      container.read(recordingRepositoryProvider)
          ->createRecording(RecordingsCompanion::insert(1, 1, QStringLiteral("Intro"), QStringLiteral("audio"),
                                                        QDateTime::currentDateTime(), options)));

  const std::shared_ptr<FileSttService> provided = container.read(fileSttServiceProvider);
  // Reading the provider again gives the same object, not a second service.
  EXPECT_EQ(provided, container.read(fileSttServiceProvider));
  EXPECT_EQ(awaitTask(provided->transcribeRecording(id)), 1);
  ASSERT_EQ(backend.requests().size(), 1);
  // "at-9" was saved after SetUp's "at-1", so the provided gateway reads the current session from
  // the overridden stores.
  EXPECT_EQ(backend.requests()[0].header("Authorization"), "Bearer at-9");
  const std::vector<TranscriptSegment> rows =
      awaitTask(container.read(transcriptRepositoryProvider)->getSegmentsByRecording(id));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].originalText(), QStringLiteral("Shared."));
  // Closed by hand while the container that owns the database provider still exists.
  container.read(databaseProvider)->close();
}

}  // namespace
