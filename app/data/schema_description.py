"""The schema of the local database, described once.

Every table with its columns (SQL name, field type, nullability, default, key and UNIQUE constraints), the
version of the schema each table and column joined, and the seven indices with the upgrade step that
creates them. tools/schema/generate_schema.py reads this module and writes the row classes, companions,
table classes and the runtime description from which the database builds its CREATE TABLE, ALTER TABLE
and CREATE INDEX statements. Python 3 standard library only.
"""

SCHEMA_VERSION = 9

# Field types: each maps to one SQL type and one C++ field type.
INTEGER = "integer"    # INTEGER, qint64
TEXT = "text"          # TEXT, QString
BOOLEAN = "boolean"    # INTEGER holding 0 or 1 with a CHECK, bool
DATETIME = "datetime"  # INTEGER of whole Unix seconds, QDateTime (local time)
DOUBLE = "double"      # REAL, double


def column(name, field_type, nullable=False, default=None, unique=False, since=None):
    """A column. `default` is the Python value of the default (None: no default)."""
    return {
        "name": name,
        "type": field_type,
        "nullable": nullable,
        "default": default,
        "auto_key": False,
        "unique": unique,
        "since": since,
    }


def auto_key(name="id"):
    """The automatic key: INTEGER PRIMARY KEY AUTOINCREMENT."""
    col = column(name, INTEGER)
    col["auto_key"] = True
    return col


def table(name, row, getter, since, columns, companion, primary_key=None, unique_keys=(),
          insert_requires=()):
    """A table.

    primary_key: the columns of a primary key declared as a table constraint (tables without an
    automatic key). unique_keys: UNIQUE constraints over several columns. insert_requires: columns the
    insert form requires beyond the general rule (NOT NULL, no default, not the integer key).
    """
    return {
        "name": name,
        "row": row,
        "getter": getter,
        "since": since,
        "columns": columns,
        "companion": companion,
        "primary_key": list(primary_key or []),
        "unique_keys": [list(key) for key in unique_keys],
        "insert_requires": list(insert_requires),
    }


def index(name, table_name, columns, upgrade_step=None):
    """A plain index. columns: (column, descending) pairs. upgrade_step: the upgrade step that also
    creates it (None: only the creation of a new file does)."""
    return {"name": name, "table": table_name, "columns": list(columns), "upgrade_step": upgrade_step}


# The 33 tables in the order of allTables: the creation of a new file creates them in this order and the
# local data wipe empties them in reverse.
TABLES = [
    table("users", "User", "users", 1, companion=True, columns=[
        auto_key(),
        column("uid", TEXT, unique=True),
        column("email", TEXT),
        column("display_name", TEXT),
        column("nickname", TEXT, default=""),
        column("avatar_url", TEXT, default=""),
        column("password_hash", TEXT, default=""),
        column("created_at", DATETIME),
        column("deleted_at", DATETIME, nullable=True),
    ]),
    table("auth_tokens", "AuthToken", "authTokens", 1, companion=False, columns=[
        auto_key(),
        column("user_id", INTEGER),
        column("access_token", TEXT),
        column("refresh_token", TEXT),
        column("expires_at", DATETIME),
    ]),
    table("plans", "Plan", "plans", 1, companion=True, columns=[
        auto_key(),
        column("name", TEXT),
        column("tier", TEXT),
        column("monthly_minutes", INTEGER),
        column("price_monthly", DOUBLE, default=0.0),
        column("features_json", TEXT, default="[]"),
    ]),
    table("subscriptions", "Subscription", "subscriptions", 1, companion=True, columns=[
        auto_key(),
        column("user_id", INTEGER),
        column("plan_id", INTEGER),
        column("status", TEXT),
        column("start_at", DATETIME),
        column("renew_at", DATETIME, nullable=True),
        column("cancel_at", DATETIME, nullable=True),
    ]),
    table("usage_quotas", "UsageQuota", "usageQuotas", 1, companion=True, columns=[
        auto_key(),
        column("user_id", INTEGER),
        column("used_minutes", INTEGER, default=0),
        column("total_minutes", INTEGER),
        column("reset_at", DATETIME),
    ]),
    table("workspaces", "Workspace", "workspaces", 1, companion=True, columns=[
        auto_key(),
        column("name", TEXT),
        column("owner_id", INTEGER),
        column("created_at", DATETIME),
    ]),
    table("workspace_members", "WorkspaceMember", "workspaceMembers", 1, companion=True,
          unique_keys=[("workspace_id", "user_id")], columns=[
        auto_key(),
        column("workspace_id", INTEGER),
        column("user_id", INTEGER),
        column("role", TEXT),
        column("joined_at", DATETIME),
    ]),
    table("recordings", "Recording", "recordings", 1, companion=True, columns=[
        auto_key(),
        column("workspace_id", INTEGER),
        column("creator_id", INTEGER),
        column("title", TEXT),
        column("type", TEXT),
        column("duration_sec", INTEGER, default=0),
        column("audio_path", TEXT, default=""),
        column("language", TEXT, default="zh-TW"),
        column("translate_enabled", BOOLEAN, default=False),
        column("translate_target_lang", TEXT, default=""),
        column("status", TEXT, default="draft"),
        column("created_at", DATETIME),
        column("deleted_at", DATETIME, nullable=True),
    ]),
    table("transcript_segments", "TranscriptSegment", "transcriptSegments", 1, companion=True, columns=[
        auto_key(),
        column("recording_id", INTEGER),
        column("speaker_name", TEXT, default="Unknown"),
        column("start_ms", INTEGER),
        column("end_ms", INTEGER, default=0),
        column("original_text", TEXT),
        column("translated_text", TEXT, default=""),
        column("confidence", DOUBLE, default=0.0),
    ]),
    table("bookmarks", "Bookmark", "bookmarks", 1, companion=True, columns=[
        auto_key(),
        column("recording_id", INTEGER),
        column("segment_id", INTEGER, nullable=True),
        column("note", TEXT, default=""),
        column("timestamp_ms", INTEGER),
        column("created_at", DATETIME),
    ]),
    table("recording_shares", "RecordingShare", "recordingShares", 1, companion=False, columns=[
        auto_key(),
        column("recording_id", INTEGER),
        column("shared_by", INTEGER),
        column("shared_to_user_id", INTEGER),
        column("permission", TEXT, default="view"),
        column("is_live_text_enabled", BOOLEAN, default=False),
    ]),
    table("folders", "Folder", "folders", 1, companion=False, columns=[
        auto_key(),
        column("workspace_id", INTEGER),
        column("name", TEXT),
        column("parent_id", INTEGER, nullable=True),
    ]),
    table("recording_folders", "RecordingFolder", "recordingFolders", 1, companion=False,
          primary_key=["recording_id", "folder_id"], columns=[
        column("recording_id", INTEGER),
        column("folder_id", INTEGER),
    ]),
    table("user_settings", "UserSetting", "userSettings", 1, companion=True,
          primary_key=["user_id"], columns=[
        column("user_id", INTEGER),
        column("transcription_lang", TEXT, default="zh-TW"),
        column("ai_note_lang", TEXT, default="zh-TW"),
        column("quick_record_pref", TEXT, default=""),
        column("notification_enabled", BOOLEAN, default=True),
    ]),
    table("devices", "Device", "devices", 1, companion=False, columns=[
        auto_key(),
        column("user_id", INTEGER),
        column("device_type", TEXT),
        column("name", TEXT),
        column("mac_address", TEXT, default=""),
        column("paired_at", DATETIME, nullable=True),
        column("last_connected_at", DATETIME, nullable=True),
    ]),
    table("templates", "Template", "templates", 1, companion=False, columns=[
        auto_key(),
        column("workspace_id", INTEGER),
        column("name", TEXT),
        column("content_json", TEXT, default="{}"),
    ]),
    table("deleted_items", "DeletedItem", "deletedItems", 1, companion=False, columns=[
        auto_key(),
        column("entity_type", TEXT),
        column("entity_id", INTEGER),
        column("deleted_at", DATETIME),
        column("purge_at", DATETIME),
    ]),
    table("sync_queue", "SyncQueueData", "syncQueue", 1, companion=False, columns=[
        auto_key(),
        column("entity_type", TEXT),
        column("entity_id", INTEGER),
        column("operation", TEXT),
        column("payload_json", TEXT, default="{}"),
        column("synced_at", DATETIME, nullable=True),
    ]),
    table("courses", "Course", "courses", 2, companion=True, columns=[
        auto_key(),
        column("workspace_id", INTEGER),
        column("name", TEXT),
        column("professor_name", TEXT, default=""),
        column("semester", TEXT, default=""),
        column("syllabus_text", TEXT, default="", since=6),
        column("created_at", DATETIME),
    ]),
    # The recording id is the row id; every writer gives it, and an insert without it would attach the
    # course to whatever recording has the next row id, so the insert form requires it.
    table("lecture_courses", "LectureCourse", "lectureCourses", 2, companion=True,
          primary_key=["recording_id"], insert_requires=["recording_id"], columns=[
        column("recording_id", INTEGER),
        column("course_id", INTEGER),
    ]),
    table("course_domains", "CourseDomain", "courseDomains", 5, companion=False, columns=[
        auto_key(),
        column("course_id", INTEGER),
        column("name", TEXT),
        column("sort_order", INTEGER),
        column("status", TEXT, default="suggested"),
    ]),
    table("course_arguments", "CourseArgument", "courseArguments", 5, companion=True, columns=[
        auto_key(),
        column("course_id", INTEGER),
        column("domain_id", INTEGER, nullable=True),
        column("kind", TEXT),
        column("rank", INTEGER),
        column("title", TEXT),
        column("rationale", TEXT, default=""),
        column("evidence_json", TEXT, default="[]"),
        column("stale", BOOLEAN, default=False),
        column("updated_at", DATETIME),
    ]),
    table("knowledge_nodes", "KnowledgeNode", "knowledgeNodes", 2, companion=True, columns=[
        auto_key(),
        column("course_id", INTEGER),
        column("parent_id", INTEGER, nullable=True),
        column("domain_id", INTEGER, nullable=True, since=5),
        column("title", TEXT),
        column("status", TEXT, default="suggested"),
        column("source_segment_id", INTEGER, nullable=True),
        column("source_ms", INTEGER, nullable=True),
    ]),
    table("quiz_items", "QuizItem", "quizItems", 2, companion=True, columns=[
        auto_key(),
        column("node_id", INTEGER),
        column("type", TEXT),
        column("question", TEXT),
        column("options_json", TEXT, default="[]"),
        column("answer_json", TEXT, default="{}"),
        column("created_at", DATETIME),
    ]),
    table("emphasis_marks", "EmphasisMark", "emphasisMarks", 3, companion=True, columns=[
        auto_key(),
        column("recording_id", INTEGER),
        column("segment_id", INTEGER),
        column("reason", TEXT),
        column("score", DOUBLE, default=0.0),
    ]),
    table("lecture_summaries", "LectureSummary", "lectureSummaries", 3, companion=True, columns=[
        auto_key(),
        column("recording_id", INTEGER, unique=True),
        column("summary_json", TEXT),
        column("model", TEXT, default=""),
        column("created_at", DATETIME),
    ]),
    table("quiz_attempts", "QuizAttempt", "quizAttempts", 3, companion=True, columns=[
        auto_key(),
        column("quiz_item_id", INTEGER),
        column("is_correct", BOOLEAN),
        column("answered_at", DATETIME),
    ]),
    table("student_node_states", "StudentNodeState", "studentNodeStates", 4, companion=True, columns=[
        auto_key(),
        column("node_id", INTEGER, unique=True),
        column("mastery", DOUBLE, default=0.0),
        column("streak", INTEGER, default=0),
        column("interval_days", INTEGER, default=1),
        column("due_at", DATETIME),
        column("last_reviewed_at", DATETIME),
    ]),
    table("professor_insights", "ProfessorInsight", "professorInsights", 4, companion=True, columns=[
        auto_key(),
        column("course_id", INTEGER, unique=True),
        column("insight_json", TEXT),
        column("model", TEXT, default=""),
        column("updated_at", DATETIME),
    ]),
    table("course_previews", "CoursePreview", "coursePreviews", 6, companion=True, columns=[
        auto_key(),
        column("course_id", INTEGER, unique=True),
        column("preview_json", TEXT),
        column("model", TEXT, default=""),
        column("updated_at", DATETIME),
    ]),
    table("course_books", "CourseBook", "courseBooks", 7, companion=True,
          unique_keys=[("course_id", "source", "source_id")], columns=[
        auto_key(),
        column("course_id", INTEGER),
        column("title", TEXT),
        column("author", TEXT, default=""),
        column("rationale", TEXT, default=""),
        column("source", TEXT),
        column("source_id", TEXT),
        column("cover_url", TEXT, default=""),
        column("read_url", TEXT, default=""),
        column("download_url", TEXT, default=""),
        column("format", TEXT, default=""),
        column("license", TEXT, default=""),
        column("local_path", TEXT, default=""),
        column("created_at", DATETIME),
    ]),
    table("recording_materials", "RecordingMaterial", "recordingMaterials", 9, companion=True,
          primary_key=["recording_id", "course_book_id"], columns=[
        column("recording_id", INTEGER),
        column("course_book_id", INTEGER),
    ]),
    table("recording_audio_parts", "RecordingAudioPart", "recordingAudioParts", 8, companion=True, columns=[
        auto_key(),
        column("recording_id", INTEGER),
        column("sort_order", INTEGER),
        column("audio_path", TEXT),
        column("duration_ms", INTEGER),
    ]),
]

# The seven plain indices, in the order the creation step creates them.
INDICES = [
    index("idx_recordings_workspace_created", "recordings", [("workspace_id", False), ("created_at", True)]),
    index("idx_transcript_recording_start", "transcript_segments", [("recording_id", False), ("start_ms", False)]),
    index("idx_bookmarks_recording", "bookmarks", [("recording_id", False), ("timestamp_ms", False)]),
    index("idx_deleted_items_purge", "deleted_items", [("purge_at", False)]),
    index("idx_course_books_course", "course_books", [("course_id", False)], upgrade_step=7),
    index("idx_recording_audio_parts", "recording_audio_parts", [("recording_id", False), ("sort_order", False)],
          upgrade_step=8),
    index("idx_recording_materials_recording", "recording_materials", [("recording_id", False)], upgrade_step=9),
]
