#include "shared/widgets/gradual_list.h"

#include <QElapsedTimer>
#include <QJSValue>

namespace {

constexpr int kEntryRole = Qt::UserRole;

}  // namespace

int GradualRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

QVariant GradualRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_ || role != kEntryRole) return {};
  return source_.at(index.row());
}

QHash<int, QByteArray> GradualRows::roleNames() const { return {{kEntryRole, QByteArrayLiteral("entry")}}; }

GradualList::GradualList(QObject* parent) : QObject(parent), rows_(new GradualRows(this)) {}

void GradualList::setSource(const QVariantList& source) {
  if (source == rows_->source_) return;
  rows_->beginResetModel();
  rows_->source_ = source;
  rows_->shown_ = 0;
  rows_->endResetModel();
  emit sourceChanged();
  emit countChanged();
  // Not in this turn: while the view that shows the rows is being made, rows added now cost nothing
  // (its delegates come only when it is complete, all at once), so a step could not tell its cost.
  if (!complete()) scheduleStep();
}

void GradualList::setSourceValue(const QVariant& source) {
  if (source.metaType() == QMetaType::fromType<QJSValue>()) {
    setSource(source.value<QJSValue>().toVariant().toList());
  } else {
    setSource(source.toList());
  }
}

void GradualList::setWindow(QQuickWindow* window) {
  if (window == window_) return;
  // A step that waits for the old window's frame would wait for ever: ask the new one.
  if (pending_) disconnect(pending_);
  stepQueued_ = false;
  window_ = window;
  emit windowChanged();
  if (!complete()) scheduleStep();
}

void GradualList::step() {
  QElapsedTimer timer;
  timer.start();
  const int before = rows_->shown_;
  // One row per insertion: the view makes each delegate as its row comes, so the time taken is known
  // after every row.
  while (!complete() && (rows_->shown_ == before || timer.nsecsElapsed() < qint64(kStepBudgetMs) * 1'000'000)) {
    rows_->beginInsertRows({}, rows_->shown_, rows_->shown_);
    ++rows_->shown_;
    rows_->endInsertRows();
  }
  if (rows_->shown_ != before) emit countChanged();
  if (!complete()) scheduleStep();
}

void GradualList::scheduleStep() {
  if (stepQueued_) return;
  stepQueued_ = true;
  const auto next = [this] {
    stepQueued_ = false;
    step();
  };
  if (window_ && window_->isVisible()) {
    // After the frame that shows what the last step added, in a turn of its own (not inside the
    // frame's own handling).
    pending_ = connect(window_, &QQuickWindow::frameSwapped, this, next,
                       Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    window_->update();
  } else {
    QMetaObject::invokeMethod(this, next, Qt::QueuedConnection);
  }
}
