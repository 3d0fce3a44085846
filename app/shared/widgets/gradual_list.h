#pragma once

#include <QAbstractListModel>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The rows a GradualList has added so far, one role `entry` (the source's element).
class GradualRows : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit GradualRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 private:
  friend class GradualList;
  QVariantList source_;
  int shown_ = 0;
};

// A list that hands a view its source's entries a few at a time: none in the turn its source is set,
// then as many as it can add within kStepBudgetMs in one turn of the UI thread (at least one) after
// each frame of the window, until all are there. A Repeater over its `rows` makes a delegate for each
// row as it is added, so a card that lays out a hundred long entries shows its first ones a frame later
// and the rest over the following frames, and no turn of the UI thread holds more than a step. A
// delegate reads its entry as `required property var entry`.
//
//   GradualList { id: points; source: card.items; window: card.Window.window }
//   Repeater { model: points.rows ... }
//
// Without a shown window the next step comes in the next turn of the event loop. A new source (one
// that differs from the old) starts again from its first entries. (A QObject holding the model rather
// than a model itself: qmllint here has no type description of QAbstractItemModel.)
class GradualList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // A list (a JS array, a string list): its elements are the rows.
  Q_PROPERTY(QVariant source READ sourceValue WRITE setSourceValue NOTIFY sourceChanged)
  // The window whose frames pace the steps (an item's `Window.window`).
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // The model of the rows added so far, for a view's `model`.
  Q_PROPERTY(QObject* rows READ rows CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // True once every entry of the source is a row.
  Q_PROPERTY(bool complete READ complete NOTIFY countChanged)

 public:
  static constexpr int kStepBudgetMs = 8;

  explicit GradualList(QObject* parent = nullptr);

  const QVariantList& source() const { return rows_->source_; }
  void setSource(const QVariantList& source);
  QVariant sourceValue() const { return rows_->source_; }
  void setSourceValue(const QVariant& source);
  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  QObject* rows() const { return rows_; }
  int count() const { return rows_->shown_; }
  bool complete() const { return rows_->shown_ == rows_->source_.size(); }

 signals:
  void sourceChanged();
  void windowChanged();
  void countChanged();

 private:
  // Adds rows for at most the step's budget, then asks for the next step while entries remain.
  void step();
  void scheduleStep();

  GradualRows* rows_;
  QPointer<QQuickWindow> window_;
  // The next step after a frame, while one is asked for.
  QMetaObject::Connection pending_;
  bool stepQueued_ = false;
};
