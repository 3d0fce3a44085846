// The include checker (tools/check_layers.py): the source tree passes, and an include that points the
// wrong way or from one feature into another, planted in a small tree of its own, fails with the file,
// the line and the include named.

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
    // An include names its line and itself; a file outside every layer names its folder.
    const bool named = QString::fromLatin1(c.file).startsWith(QStringLiteral("app/misc/"))
                           ? run.output.contains(QStringLiteral("app/misc/x.h: folder 'misc' is no known layer"))
                           : run.output.contains(QString::fromLatin1(c.file) + QStringLiteral(":3: ")) &&
                                 run.output.contains(QString::fromLatin1(c.include));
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
        PlantCase{"workers/live-stt/x.cpp", "services/speech/live_stt_worker.h", false},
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
        PlantCase{"workers/live-stt/x.cpp", "live_stt/live_stt_protocol.h", true},
        PlantCase{"workers/live-stt/x.cpp", "segment_decoder.h", true}));

}  // namespace
