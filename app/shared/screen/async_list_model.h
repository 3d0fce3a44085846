#pragma once

#include "core/rx/async_value.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// The one list model of the screens: rows of named values (one role per name) loaded by a provider,
// with `loading` (nothing to show yet) and `error` (the load failed: its message, which the page shows
// as `loadFailed`). A view model owns one and feeds it every new value of its provider with `show`.
//
// Without a row key every new list resets the model, so a view rebuilds all its delegates. With a row
// key (`setRowKey`, the name of a role whose value tells rows apart) a new list updates the model in
// place: rows whose values changed emit `dataChanged` for themselves only, new rows are inserted, gone
// rows removed and rows that changed places moved, so the delegates of unchanged rows and the view's
// scroll position stay. A list with the same key twice (or the old one holding it twice) resets.
class AsyncListModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  Q_PROPERTY(int count READ count NOTIFY stateChanged)

 public:
  // `roles`: the names of a row's values, as QML delegates read them (`required property ...`).
  explicit AsyncListModel(QStringList roles, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  QString error() const { return error_; }
  int count() const { return int(rows_.size()); }
  const QList<QVariantMap>& rows() const { return rows_; }

  // While loading the previous rows stay (a reload keeps what was shown); a failure empties the list
  // and shows its message; data replaces the rows.
  template <typename T, typename ToRow>
  void show(const rx::AsyncValue<std::vector<T>>& value, ToRow toRow) {
    if (const std::vector<T>* items = value.valueOrNull(); items != nullptr && !value.hasError()) {
      QList<QVariantMap> rows;
      rows.reserve(qsizetype(items->size()));
      for (const T& item : *items) rows.append(toRow(item));
      setRows(std::move(rows));
    } else if (value.hasError()) {
      setError(value.errorMessage());
    } else {
      setLoading();
    }
  }

  // The role whose value identifies a row across updates; empty (the default): every update resets.
  void setRowKey(QString role);
  const QString& rowKey() const { return rowKey_; }

  void setLoading();
  void setError(const QString& message);
  void setRows(QList<QVariantMap> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void stateChanged();

 private:
  // Brings rows_ to `next` by removals, moves, insertions and per-row data changes; false (and nothing
  // changed) when a key is not unique in either list.
  bool updateInPlace(const QList<QVariantMap>& next);

  QStringList roles_;
  QString rowKey_;
  QList<QVariantMap> rows_;
  bool loading_ = true;
  QString error_;
};
