#pragma once

// The course data fixture with what the screens' view models need besides: recording navigation and
// snack ports, a scripted dialog port and an in-memory preference store, and knowledge points that are
// due for review.

#include "features/courses/course_fixture.h"

#include "platform/platform_providers.h"
#include "shared/ports/screen_ports.h"

#include "support/in_memory_preference_store.h"
#include "support/recording_ports.h"
#include "support/scripted_dialog_port.h"

namespace test_support {

// `count` confirmed points under a root of the course, none reviewed yet: all due now.
inline void addDuePoints(AppDatabase& database, qint64 courseId, int count) {
  const qint64 root =
      awaitTask(database.knowledgeNodes().insert(KnowledgeNodesCompanion::insert(courseId, QStringLiteral("root"))));
  for (int i = 0; i < count; ++i) {
    KnowledgeNodesCompanion::InsertOptions options;
    options.parentId = std::optional<qint64>(root);
    options.status = QStringLiteral("confirmed");
    awaitTask(database.knowledgeNodes().insert(
        KnowledgeNodesCompanion::insert(courseId, QStringLiteral("point %1").arg(i), std::move(options))));
  }
}

class CourseScreenTest : public CourseDataTest {
 protected:
  void SetUp() override {
    CourseDataTest::SetUp();
    makeScreenContainer({});
  }

  // A fresh container with the screen ports and the given overrides.
  void makeScreenContainer(std::vector<rx::Override> overrides) {
    overrides.push_back(screenPortsProvider.overrideWithValue(ScreenPorts{nav_, snacks_, dialogs_}));
    overrides.push_back(preferenceStoreProvider.overrideWithValue(std::make_shared<InMemoryPreferenceStore>()));
    makeContainer(std::move(overrides));
  }

  void addDuePoints(qint64 courseId, int count) { test_support::addDuePoints(*database_, courseId, count); }

  std::shared_ptr<RecordingNavPort> nav_ = std::make_shared<RecordingNavPort>();
  std::shared_ptr<RecordingSnackPort> snacks_ = std::make_shared<RecordingSnackPort>();
  std::shared_ptr<ScriptedDialogPort> dialogs_ = std::make_shared<ScriptedDialogPort>();
};

}  // namespace test_support
