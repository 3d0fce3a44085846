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

  void setLoading();
  void setError(const QString& message);
  void setRows(QList<QVariantMap> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void stateChanged();

 private:
  QStringList roles_;
  QList<QVariantMap> rows_;
  bool loading_ = true;
  QString error_;
};
