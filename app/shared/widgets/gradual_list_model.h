#pragma once

#include <QAbstractListModel>
#include <QMetaObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A list model that hands a view its source's entries a few at a time: none in the turn its source is
// set, then as many as it can add within kStepBudgetMs in one turn of the UI thread (at least one)
// after each frame of the window, until all are there. A Repeater makes a delegate for each added row as it is added, so a
// card that lays out a hundred long entries shows its first ones a frame later and the rest over the
// following frames, and no turn of the UI thread holds more than a step. Each row has one role,
// `entry`, the source's element (a delegate reads it as `required property var entry`).
//
//   Repeater { model: GradualListModel { source: card.items; window: card.Window.window } ... }
//
// Without a shown window the next step comes in the next turn of the event loop. A new source (one
// that differs from the old) starts again from its first entries.
class GradualListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList source READ source WRITE setSource NOTIFY sourceChanged)
  // The window whose frames pace the steps (a delegate's `Window.window`).
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // The rows added so far.
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // True once every entry of the source is a row.
  Q_PROPERTY(bool complete READ complete NOTIFY countChanged)

 public:
  static constexpr int kStepBudgetMs = 8;

  explicit GradualListModel(QObject* parent = nullptr);

  const QVariantList& source() const { return source_; }
  void setSource(const QVariantList& source);
  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  int count() const { return shown_; }
  bool complete() const { return shown_ == source_.size(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void sourceChanged();
  void windowChanged();
  void countChanged();

 private:
  // Adds rows for at most the step's budget, then asks for the next step while entries remain.
  void step();
  void scheduleStep();

  QVariantList source_;
  QPointer<QQuickWindow> window_;
  int shown_ = 0;
  // The next step, while one is asked for; a new source cancels it (its step comes at once).
  QMetaObject::Connection pending_;
  bool stepQueued_ = false;
};
