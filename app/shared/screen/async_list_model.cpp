#include "shared/screen/async_list_model.h"

AsyncListModel::AsyncListModel(QStringList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

void AsyncListModel::setLoading() {
  // The rows shown so far stay while a reload runs; only an empty list counts as loading.
  const bool loading = rows_.isEmpty();
  if (loading == loading_ && error_.isEmpty()) return;
  loading_ = loading;
  error_.clear();
  emit stateChanged();
}

void AsyncListModel::setError(const QString& message) {
  beginResetModel();
  rows_.clear();
  endResetModel();
  loading_ = false;
  error_ = message;
  emit stateChanged();
}

void AsyncListModel::setRows(QList<QVariantMap> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  loading_ = false;
  error_.clear();
  emit stateChanged();
}

int AsyncListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant AsyncListModel::data(const QModelIndex& index, int role) const {
  const int column = role - Qt::UserRole;
  if (!index.isValid() || index.row() >= rows_.size() || column < 0 || column >= roles_.size()) return {};
  return rows_.at(index.row()).value(roles_.at(column));
}

QHash<int, QByteArray> AsyncListModel::roleNames() const {
  QHash<int, QByteArray> names;
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + i, roles_.at(i).toUtf8());
  return names;
}
