// The include checker (tools/check_layers.py): the source tree passes, and an include that points the
// wrong way, from one feature into another or across the parts of the speech services, planted in a small
// tree of its own, fails with the file, the line and the include named; so does a table write or an
// announcement of a change outside the writers.

#include "support/qt_printers.h"
#include "support/source_check.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(LayerCheck, TheSourceTreePasses) {
  const test_support::SourceCheckRun run =
      test_support::runSourceCheck(QStringLiteral("check_layers.py"), test_support::sourceDir());
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

struct PlantCase {
  const char* file;     // relative to the tree's root
  const char* include;  // the one include it holds, on its third line
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const PlantCase& c) { return out << c.file << " -> " << c.include; }

class LayerCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(LayerCheckPlanted, OnlyDownwardIncludesPass) {
  const PlantCase& c = GetParam();
  ASSERT_TRUE(
      test_support::plantFile(tempPath(QString::fromLatin1(c.file)),
                              QByteArray("#pragma once\n\n#include \"") + c.include + "\"\n#include <QString>\n"));

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_layers.py"), tempPath());
  if (c.allowed) {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    // An include names its line and itself; a file outside every layer (or every part of the speech
    // services) names its folder.
    const QString file = QString::fromLatin1(c.file);
    const bool named =
        file.contains(QStringLiteral("/misc/"))
            ? run.output.contains(file + QStringLiteral(": folder 'misc' is no known"))
            : run.output.contains(file + QStringLiteral(":3: ")) && run.output.contains(QString::fromLatin1(c.include));
    EXPECT_TRUE(named) << run.output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCheckPlanted,
    ::testing::Values(
        // upward, and from a layer to one beside it that it may not reach
        PlantCase{"app/data/app_database.cpp", "services/storage/app_data_dir.h", false},
        PlantCase{"app/core/router/app_router.cpp", "features/shell/pending_shared_audio.h", false},
        PlantCase{"app/core/x.h", "services/ai/y.h", false}, PlantCase{"app/core/x.h", "l10n/l10n.h", false},
        PlantCase{"app/services/x.cpp", "features/recording/y.h", false},
        PlantCase{"app/features/x.cpp", "composition/startup/app_startup.h", false},
        PlantCase{"app/models/x.cpp", "features/courses/providers/course_hub_providers.h", false},
        PlantCase{"app/services/x.cpp", "models/lecture_writes.h", false},
        PlantCase{"app/platform/x.cpp", "data/app_database.h", false},
        PlantCase{"workers/live-stt/x.cpp", "services/speech/workers/live_stt_worker.h", false},
        PlantCase{"common/live_stt/x.h", "core/clock.h", false}, PlantCase{"app/misc/x.h", "core/clock.h", false},
        // one feature into another (also from a file directly in features/), and the shared dialogs, which
        // stand above models and below the features
        PlantCase{"app/features/me/presentation/x.cpp", "features/recording/recording_session_notifier.h", false},
        PlantCase{"app/features/courses/x.h", "features/review/widgets/y.h", false},
        PlantCase{"app/features/x.cpp", "features/shell/pending_shared_audio.h", false},
        PlantCase{"app/models/x.cpp", "shared/dialogs/quiz_scope_sheet.h", false},
        PlantCase{"app/shared/widgets/x.cpp", "shared/dialogs/speech_settings_sheets.h", false},
        PlantCase{"app/services/x.cpp", "shared/dialogs/segment_actions.h", false},
        PlantCase{"app/shared/dialogs/x.cpp", "features/review/presentation/review_view_model.h", false},
        // the parts of the speech services: beside (cloud and live), upward (the model store into a live
        // engine, the worker link into the model store), into the face, a shared type into a part, and a
        // folder that is no part
        PlantCase{"app/services/speech/cloud/x.cpp", "services/speech/live/live_stt_speech_provider.h", false},
        PlantCase{"app/services/speech/speakers/x.h", "services/speech/cloud/http_whisper_client.h", false},
        PlantCase{"app/services/speech/models/x.cpp", "services/speech/live/worker_backend_factory.h", false},
        PlantCase{"app/services/speech/workers/x.cpp", "services/speech/models/live_stt_model.h", false},
        PlantCase{"app/services/speech/live/x.cpp", "services/speech/speech_service.h", false},
        PlantCase{"app/services/speech/x.h", "services/speech/live/live_stt_target.h", false},
        PlantCase{"app/services/speech/misc/x.h", "core/clock.h", false},
        // downward, beside core, the composition root, and what the worker shares
        PlantCase{"app/features/x.cpp", "data/app_database.h", true},
        PlantCase{"app/features/x.cpp", "models/lecture_writes.h", true},
        PlantCase{"app/features/recording/presentation/x.cpp", "features/recording/recording_session_notifier.h", true},
        PlantCase{"app/features/me/x.cpp", "models/course_providers.h", true},
        PlantCase{"app/features/me/x.cpp", "shared/dialogs/speech_settings_sheets.h", true},
        PlantCase{"app/shared/dialogs/x.cpp", "models/quiz_providers.h", true},
        PlantCase{"app/shared/dialogs/x.cpp", "shared/ports/view_context.h", true},
        PlantCase{"app/models/x.cpp", "services/lectures/lecture_merge_service.h", true},
        PlantCase{"app/services/x.cpp", "shared/ports/view_context.h", true},
        PlantCase{"app/core/x.h", "platform/preference_store.h", true},
        PlantCase{"app/platform/x.h", "core/rx/rx.h", true},
        PlantCase{"app/composition/x.cpp", "features/shell/pending_shared_audio.h", true},
        PlantCase{"app/services/x.cpp", "live_stt/live_stt_protocol.h", true},
        // the speech services' parts downward, to the shared types, from the face, and from another
        // services folder
        PlantCase{"app/services/speech/live/x.cpp", "services/speech/models/live_stt_model.h", true},
        PlantCase{"app/services/speech/cloud/x.h", "services/speech/workers/live_stt_worker.h", true},
        PlantCase{"app/services/speech/speakers/x.cpp", "services/speech/models/speaker_model_file.h", true},
        PlantCase{"app/services/speech/models/x.cpp", "services/speech/workers/live_stt_worker.h", true},
        PlantCase{"app/services/speech/workers/x.cpp", "services/speech/transcript_event.h", true},
        PlantCase{"app/services/speech/x.h", "services/speech/stt_engine.h", true},
        PlantCase{"app/services/speech/stt_providers.h", "services/speech/cloud/cloud_speech_provider.h", true},
        PlantCase{"app/services/audio/x.cpp", "services/speech/cloud/live_pcm_windows.h", true},
        PlantCase{"workers/live-stt/x.cpp", "live_stt/live_stt_protocol.h", true},
        PlantCase{"workers/live-stt/x.cpp", "segment_decoder.h", true}));

struct WriteCase {
  const char* file;  // relative to the tree's root
  const char* code;  // from the file's third line on
  int line;          // the line of the write it must name; 0: the file passes
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) { return out << c.file << ": " << c.code; }

class WriteCheckPlanted : public test_support::TempDirTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteCheckPlanted, OnlyTheWritersWriteTablesAndAnnounceChanges) {
  const WriteCase& c = GetParam();
  ASSERT_TRUE(test_support::plantFile(tempPath(QString::fromLatin1(c.file)),
                                      QByteArray("#include <QString>\n\n") + c.code + "\n"));

  const test_support::SourceCheckRun run = test_support::runSourceCheck(QStringLiteral("check_layers.py"), tempPath());
  if (c.line == 0) {
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  } else {
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("%1:%2: ").arg(QString::fromLatin1(c.file)).arg(c.line)) &&
                run.output.contains(QStringLiteral("outside the writers")))
        << run.output.toStdString();
    // One line per write.
    EXPECT_EQ(run.output.count(QStringLiteral("outside the writers (")), 1) << run.output.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteCheckPlanted,
    ::testing::Values(
        // an announcement in a view model, in a feature's file beside a named writer, in the composition root
        WriteCase{"app/features/knowledge/presentation/x_view_model.cpp",
                  "DataReaders :: changed(container, {.changed = {StoredData::professorModel}});", 3},
        WriteCase{"app/features/courses/providers/course_hub_actions_extra.cpp", "DataReaders::changed(c, change);", 3},
        WriteCase{"app/composition/x.cpp", "void f() {}\nDataReaders::changed(c, change);", 4},
        // a generated table's writes: on an accessor, on a table variable, by name alone
        WriteCase{"app/features/recording/x.cpp", "co_await database->bookmarks().insert(bookmark);", 3},
        WriteCase{"app/features/recording/x.cpp",
                  "const RecordingsTable& table = database.recordings();\nco_await table.update(done, where);", 4},
        WriteCase{"app/shared/dialogs/x.cpp", "co_await nodes.deleteWhere(nodes.id.isIn(ids));", 3},
        WriteCase{"app/features/x.cpp", "co_await tx.coursePreviews().insertOrIgnore(row);", 3},
        WriteCase{"app/features/me/x.cpp", "co_await database->customStatement(sql);", 3},
        // after a digit separator, which opens no character literal
        WriteCase{"app/features/x.cpp",
                  "const int limit = 1'000; co_await database->bookmarks().insert(b); const char c = 'x';", 3},
        // a repository's writes: on a variable of one, on what its provider gives
        WriteCase{"app/features/recording/x.cpp",
                  "const std::shared_ptr<TranscriptRepository> transcripts = read();\n"
                  "co_await transcripts->updateSegment(id, change);",
                  4},
        WriteCase{"app/features/recording/x.cpp",
                  "co_await container_.read(quotaRepositoryProvider)->deductMinutes(1, 2);", 3},
        // the writers themselves
        WriteCase{"app/models/x.cpp", "co_await database->bookmarks().insert(b);\nDataReaders::changed(c, change);", 0},
        WriteCase{"app/data/repositories/x.cpp",
                  "const RecordingsTable& t = db.recordings();\nco_await t.update(d, w);", 0},
        WriteCase{"app/services/x.cpp", "std::shared_ptr<TranscriptRepository> segments;\nsegments->addSegment(row);",
                  0},
        WriteCase{"app/features/knowledge/providers/knowledge_actions.cpp",
                  "co_await nodes.deleteWhere(w);\nDataReaders::changed(container_, change);", 0},
        // reads, containers, other classes' methods of the same names, comments and strings
        WriteCase{
            "app/features/x.cpp",
            "const RecordingsTable& table = database.recordings();\nco_await table.select(query);\n"
            "std::shared_ptr<TranscriptRepository> transcripts;\nco_await transcripts->getSegmentsByRecording(1);",
            0},
        WriteCase{"app/features/x.cpp",
                  "ids.insert(id);\nmap.insert(key, value);\nco_await session->deleteSegment(id);\n"
                  "const RecordingsCompanion row = RecordingsCompanion::insert(1, 2);\nvoid deleteAll();",
                  0},
        WriteCase{"app/features/x.cpp",
                  "// DataReaders::changed(c, change); database->bookmarks().insert(b)\n"
                  "const char* text = \"table.deleteWhere(x) DataReaders::changed(\";",
                  0}));

}  // namespace
