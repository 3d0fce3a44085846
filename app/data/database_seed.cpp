/*
 * Decides by the plans table whether a database is new, then either writes a linked set of demo
 * rows or makes sure that a workspace exists. The two public functions hand a function from the
 * unnamed namespace to runUnit, which gives it the tables to work on. seedDatabase reaches
 * findOrMakeWorkspace only when a plan exists, since the demo data brings its own workspace. Rows
 * are inserted parents first, because later rows carry the ids that earlier inserts yield.
 */
#include "data/database_seed.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

// A point in time of the demo data, in local time.
QDateTime demoTime(int year, int month, int day, int hour, int minute) {
  // No time zone is passed, so the wall-clock time is the same on every machine while the instant
  // behind it depends on the local zone.
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The ten rows of the demo data set, in order. The ids of the plan, the user, the workspace and the
// second recording fill the later rows' references.
QCoro::Task<void> insertDemoData(DatabaseTables& tx) {
  const QDateTime start = demoTime(2026, 1, 1, 0, 0);
  const QDateTime recorded = demoTime(2026, 7, 4, 13, 39);

  const PlansCompanion plan = PlansCompanion::insert(QStringLiteral("Free"), QStringLiteral("free"), 120);
  // The plan has to come first: its id goes into the subscription below, and a row in this table
  // is also what seedTables later takes as the sign of a seeded database.
  const qint64 planId = co_await tx.plans().insert(plan);

  UsersCompanion::InsertOptions userOptions;
  userOptions.nickname = seed_data::kDemoUserName;
  const UsersCompanion user = UsersCompanion::insert(seed_data::kDemoUserUid, seed_data::kDemoUserEmail,
                                                     seed_data::kDemoUserName, start, userOptions);
  const qint64 userId = co_await tx.users().insert(user);

  const SubscriptionsCompanion subscription =
      SubscriptionsCompanion::insert(userId, planId, QStringLiteral("active"), start);
  co_await tx.subscriptions().insert(subscription);

  UsageQuotasCompanion::InsertOptions quotaOptions;
  quotaOptions.usedMinutes = qint64(22);
  // The 120 repeats the number given to the plan above. It is written out twice, so changing one
  // does not change the other.
  const UsageQuotasCompanion quota =
      UsageQuotasCompanion::insert(userId, 120, demoTime(2026, 8, 4, 13, 39), quotaOptions);
  co_await tx.usageQuotas().insert(quota);

  const WorkspacesCompanion workspace =
      WorkspacesCompanion::insert(seed_data::kDemoUserName + QStringLiteral("\u2019s workspace"), userId, start);
  // Keeps the id because the membership and both recordings refer to this workspace.
  const qint64 workspaceId = co_await tx.workspaces().insert(workspace);

  const WorkspaceMembersCompanion member =
      WorkspaceMembersCompanion::insert(workspaceId, userId, QStringLiteral("creator"), start);
  co_await tx.workspaceMembers().insert(member);

  UserSettingsCompanion::InsertOptions settingsOptions;
  settingsOptions.userId = userId;
  const UserSettingsCompanion settings = UserSettingsCompanion::insert(settingsOptions);
  co_await tx.userSettings().insert(settings);

  const RecordingsCompanion draft = RecordingsCompanion::insert(workspaceId, userId, QStringLiteral("New recording"),
                                                                QStringLiteral("audio"), recorded);
  // The id is dropped, since no later row refers to this recording; its duration is left unset.
  co_await tx.recordings().insert(draft);

  RecordingsCompanion::InsertOptions videoOptions;
  videoOptions.durationSec = qint64(81);
  const RecordingsCompanion video =
      RecordingsCompanion::insert(workspaceId, userId, QStringLiteral("Mirel quick guide: get transcription a..."),
                                  QStringLiteral("video"), recorded, videoOptions);
  // The transcript segment below belongs to this recording, so its id is kept.
  const qint64 videoId = co_await tx.recordings().insert(video);

  const TranscriptSegmentsCompanion segment = TranscriptSegmentsCompanion::insert(
      videoId, 0, QStringLiteral("Hello everyone, today we will go over the progress of this project."));
  co_await tx.transcriptSegments().insert(segment);
}

QCoro::Task<Workspace> findOrMakeWorkspace(DatabaseTables& database) {
  // One query without a filter serves both tables. The limit matters because getSingleOrNull
  // treats more than one row as an error.
  const SelectQuery first = SelectQuery().limit(1);
  std::optional<Workspace> existing = co_await database.workspaces().getSingleOrNull(first);
  if (existing) co_return std::move(*existing);

  const QDateTime now = QDateTime::currentDateTime();
  const std::optional<User> user = co_await database.users().getSingleOrNull(first);
  // Both branches below replace this 0 before it is used as an owner.
  qint64 ownerId = 0;
  if (user) {
    ownerId = user->id();
  } else {
    const UsersCompanion placeholder = UsersCompanion::insert(seed_data::kLocalUserUid, seed_data::kLocalUserEmail,
                                                              seed_data::kLocalUserName, now);
    // The user must be inserted before the workspace, which stores the new id as its owner.
    ownerId = co_await database.users().insert(placeholder);
  }

  const WorkspacesCompanion workspace = WorkspacesCompanion::insert(seed_data::kDefaultWorkspaceName, ownerId, now);
  const qint64 workspaceId = co_await database.workspaces().insert(workspace);
  const WorkspacesTable& workspaces = database.workspaces();
  // Reads the new row back by its id, so the caller gets it as stored, including columns the
  // companion left unset.
  const SelectQuery created(workspaces.id.equals(workspaceId));
  co_return co_await workspaces.getSingle(created);
}

// Seeds an empty database or makes sure of the first workspace of a seeded one (see seedDatabase).
QCoro::Task<void> seedTables(DatabaseTables& database) {
  const SelectQuery allPlans;
  const std::vector<Plan> plans = co_await database.plans().select(allPlans);
  // The plans alone decide. With one plan and no workspace, for example, the demo data is not
  // written again; the other branch makes just the default workspace.
  if (plans.empty()) {
    co_await insertDemoData(database);
  } else {
    // The returned workspace is not needed here, only the fact that one exists afterwards.
    co_await findOrMakeWorkspace(database);
  }
}

}  // namespace

// Both run whole on the database worker: the check, the rows and the ids that later rows refer to are
// one request and one unit.
QCoro::Task<void> seedDatabase(AppDatabase& database) {
  const AppDatabase::UnitOfWork<void> work = seedTables;
  co_await database.runUnit(work);
}

QCoro::Task<Workspace> ensureDefaultWorkspace(AppDatabase& database) {
  // Goes straight to the workspace step, without the plans check, so on an empty database it adds
  // a user and a workspace but no plan. A later seedDatabase would then still write the demo data.
  const AppDatabase::UnitOfWork<Workspace> work = findOrMakeWorkspace;
  co_return co_await database.runUnit(work);
}
