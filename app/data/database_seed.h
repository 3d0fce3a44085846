#pragma once

#include "data/app_database.h"

#include <QCoroTask>
#include <QString>

// The demo data set that a new database starts with, and the first workspace every recording and
// course belongs to.

namespace seed_data {
// The demo user of the demo data set.
inline const QString kDemoUserName = QStringLiteral("Robin Example");
inline const QString kDemoUserEmail = QStringLiteral("robin@example.com");
inline const QString kDemoUserUid = QStringLiteral("4820193756102938475");

// The local user that stands in as owner when a workspace has to be made and no user exists.
inline const QString kLocalUserName = QStringLiteral("Local");
inline const QString kLocalUserUid = QStringLiteral("local-default");
inline const QString kLocalUserEmail = QStringLiteral("local-user@localhost.invalid");

// The name of the workspace made when none exists.
inline const QString kDefaultWorkspaceName = QStringLiteral("Default workspace");
}  // namespace seed_data

// Fills an empty database with the demo data set: a plan, the demo user with subscription, minute
// counter, workspace, membership and settings, two demo recordings and one transcript segment. The ten
// rows go in in one transaction, so a failure leaves none of them behind. A database that already has a
// plan was seeded before: then only the first workspace is made sure of (ensureDefaultWorkspace). The
// whole seed runs as one unit on the database worker.
QCoro::Task<void> seedDatabase(AppDatabase& database);

// The first workspace (the first row SQLite returns, without ordering). When there is none, makes
// "Default workspace" owned by the first user, first making the local placeholder user when there is
// no user either, and yields the new row. Runs as one unit on the database worker, so a placeholder user
// never stays behind without its workspace.
QCoro::Task<Workspace> ensureDefaultWorkspace(AppDatabase& database);
