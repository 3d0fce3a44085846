#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// One unit of a course preview: what to understand (title, never empty) and why to understand it first.
struct CoursePreviewModule {
  QString title;
  QString prep;

  // Reads {"title", "prep"}: strings trimmed, absent or null as empty. A title, then a prep, of another
  // type throws AiChatException with the unit-format message.
  static CoursePreviewModule fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const CoursePreviewModule&, const CoursePreviewModule&) = default;
};

// The pre-class preview of a course, as the model replies it and as it is stored (the same keys, in the
// order "overview", "modules", "prep_points", "keywords").
struct CoursePreviewResult {
  QString overview;
  QList<CoursePreviewModule> modules;
  QStringList prepPoints;
  QStringList keywords;

  // Reads the reply or the stored JSON. "modules", "prep_points" or "keywords" that is not an array, or
  // "overview" that is not a string (null counts as absent), throws AiChatException with a format message.
  // Elements of the wrong type and blank entries are skipped; texts are trimmed.
  static CoursePreviewResult fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;

  // Nothing to preview: no overview, no prep points and no modules (keywords alone do not count).
  bool isEmpty() const { return overview.isEmpty() && prepPoints.isEmpty() && modules.isEmpty(); }

  friend bool operator==(const CoursePreviewResult&, const CoursePreviewResult&) = default;
};
