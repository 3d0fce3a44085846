#include "shared/screen/async_list_model.h"

#include <QSet>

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

void AsyncListModel::setRowKey(QString role) { rowKey_ = std::move(role); }

void AsyncListModel::setRows(QList<QVariantMap> rows) {
  if (rowKey_.isEmpty() || !updateInPlace(rows)) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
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

bool AsyncListModel::updateInPlace(const QList<QVariantMap>& next) {
  const auto keyOf = [this](const QVariantMap& row) { return row.value(rowKey_).toString(); };
  QSet<QString> nextKeys;
  for (const QVariantMap& row : next) {
    const QString key = keyOf(row);
    if (nextKeys.contains(key)) return false;
    nextKeys.insert(key);
  }
  // The first rows (or rows after an empty list) arrive as one insertion: a view takes them in one step.
  if (rows_.isEmpty()) {
    if (next.isEmpty()) return true;
    beginInsertRows({}, 0, int(next.size()) - 1);
    rows_ = next;
    endInsertRows();
    return true;
  }
  QSet<QString> oldKeys;
  for (const QVariantMap& row : std::as_const(rows_)) {
    const QString key = keyOf(row);
    if (oldKeys.contains(key)) return false;
    oldKeys.insert(key);
  }

  // Rows whose key is gone, from the end so that the indices before stay valid.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (nextKeys.contains(keyOf(rows_.at(i)))) continue;
    beginRemoveRows({}, int(i), int(i));
    rows_.removeAt(i);
    endRemoveRows();
  }

  // Every old row left is in `next`: walk it, moving rows up into place and inserting new ones.
  for (qsizetype i = 0; i < next.size(); ++i) {
    const QVariantMap& wanted = next.at(i);
    const QString key = keyOf(wanted);
    qsizetype found = -1;
    for (qsizetype j = i; j < rows_.size() && found < 0; ++j) {
      if (keyOf(rows_.at(j)) == key) found = j;
    }
    if (found < 0) {
      beginInsertRows({}, int(i), int(i));
      rows_.insert(i, wanted);
      endInsertRows();
      continue;
    }
    if (found != i) {
      beginMoveRows({}, int(found), int(found), {}, int(i));
      rows_.move(found, i);
      endMoveRows();
    }
    if (rows_.at(i) == wanted) continue;
    QList<int> changedRoles;
    for (qsizetype r = 0; r < roles_.size(); ++r) {
      if (rows_.at(i).value(roles_.at(r)) != wanted.value(roles_.at(r))) changedRoles.append(Qt::UserRole + int(r));
    }
    rows_[i] = wanted;
    if (!changedRoles.isEmpty()) emit dataChanged(index(int(i)), index(int(i)), changedRoles);
  }
  return true;
}
