/*
 * Turns each dialog call into a map with string keys and sends it to the screen host under a fresh
 * id. The calls that need an answer go through `ask`, which parks the flow on an `AnswerSlot`
 * until the host reports that id as answered, then hands back the raw value for the caller to
 * convert. Busy dialogs skip that path: they await nothing and are closed through their handle.
 * The host must outlive the port, its handles and its waiting flows.
 */
#include "shared/ports/qml_dialog_port.h"

#include "shared/ports/screen_host.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

// Receives the answer of one dialog and wakes the flow that waits for it.
class AnswerSlot : public QObject {
  Q_OBJECT

 public:
  AnswerSlot(ScreenHost& host, int id) {
    // Each open slot hears the answers of all dialogs, so it keeps only its own id, and only the
    // first answer for it. With the slot as context object, the connection ends when the slot
    // does.
    connect(&host, &ScreenHost::dialogAnswered, this, [this, id](int answeredId, const QVariant& value, bool answered) {
      if (answeredId != id || done_) return;
      done_ = true;
      // Without an answer the value stays empty, but `ready` is still emitted so that the flow
      // ends. The value is set before the signal because the woken flow reads it.
      if (answered) value_ = value;
      emit ready();
    });
  }

  bool done() const { return done_; }
  const std::optional<QVariant>& value() const { return value_; }

 signals:
  void ready();

 private:
  bool done_ = false;
  std::optional<QVariant> value_;
};

class HostBusyDialog final : public BusyDialog {
 public:
  HostBusyDialog(ScreenHost& host, int id) : host_(&host), id_(id) {}
  ~HostBusyDialog() override { close(); }
  void close() override {
    if (host_ == nullptr) return;
    host_->closeDialog(id_);
    host_ = nullptr;
  }

 private:
  // Not owned; null once closed, which makes a second `close()`, or the destructor after it, do
  // nothing.
  ScreenHost* host_;
  int id_;
};

QVariantMap namedViewMap(const NamedViewRequest& request) {
  return {{QStringLiteral("name"), request.name},
          {QStringLiteral("arguments"), request.arguments},
          {QStringLiteral("dismissible"), request.dismissible},
          {QStringLiteral("heightFraction"), request.heightFraction}};
}

}  // namespace

QmlDialogPort::QmlDialogPort(ScreenHost& host) : host_(host) {}

QCoro::Task<std::optional<QVariant>> QmlDialogPort::ask(QString kind, QVariantMap request) {
  // The slot listens before the request goes out, so an answer given at once is not lost.
  const int id = host_.newDialogId();
  auto slot = std::make_unique<AnswerSlot>(host_, id);
  host_.requestDialog(id, kind, request);
  // When the answer came during `requestDialog`, `ready` has already fired and awaiting it now
  // would never finish.
  if (!slot->done()) co_await qCoro(slot.get(), &AnswerSlot::ready);
  co_return slot->value();
}

QCoro::Task<std::optional<bool>> QmlDialogPort::confirm(ConfirmDialogRequest request) {
  const QVariantMap map{{QStringLiteral("title"), request.title},
                        {QStringLiteral("body"), request.body},
                        {QStringLiteral("cancelLabel"), request.cancelLabel},
                        {QStringLiteral("confirmLabel"), request.confirmLabel},
                        {QStringLiteral("dismissible"), request.dismissOnTapOutside},
                        {QStringLiteral("destructive"), request.destructive}};
  const std::optional<QVariant> answer = co_await ask(QStringLiteral("confirm"), map);
  if (!answer) co_return std::nullopt;
  // A cancel that answers false is still an answer, so it stays distinct from a dialog closed
  // without one.
  co_return answer->toBool();
}

QCoro::Task<std::optional<QString>> QmlDialogPort::textInput(TextInputRequest request) {
  const QVariantMap map{{QStringLiteral("title"), request.title},
                        {QStringLiteral("label"), request.label},
                        {QStringLiteral("hint"), request.hint},
                        {QStringLiteral("initialText"), request.initialText},
                        {QStringLiteral("cancelLabel"), request.cancelLabel},
                        {QStringLiteral("confirmLabel"), request.confirmLabel},
                        {QStringLiteral("emptyError"), request.emptyError},
                        {QStringLiteral("maxLength"), request.maxLength},
                        {QStringLiteral("minLines"), request.minLines},
                        {QStringLiteral("maxLines"), request.maxLines},
                        {QStringLiteral("allowBlank"), request.allowBlank}};
  const std::optional<QVariant> answer = co_await ask(QStringLiteral("textInput"), map);
  if (!answer) co_return std::nullopt;
  // Trimmed here whatever the dialog sends: "  Maths " gives "Maths", while "   " counts as no
  // answer.
  const QString text = answer->toString().trimmed();
  if (text.isEmpty()) co_return std::nullopt;
  co_return text;
}

QCoro::Task<void> QmlDialogPort::message(MessageRequest request) {
  const QVariantMap map{{QStringLiteral("title"), request.title},
                        {QStringLiteral("body"), request.body},
                        {QStringLiteral("buttonLabel"), request.buttonLabel}};
  // The value is dropped: closing the dialog in whatever way ends the wait.
  co_await ask(QStringLiteral("message"), map);
}

QCoro::Task<std::optional<QVariant>> QmlDialogPort::sheet(NamedViewRequest request) {
  // Not a coroutine itself: it passes on the task of `ask`, which holds its own copy of the map,
  // so `request` may end on return.
  return ask(QStringLiteral("sheet"), namedViewMap(request));
}

QCoro::Task<std::optional<QVariant>> QmlDialogPort::dialog(NamedViewRequest request) {
  return ask(QStringLiteral("dialog"), namedViewMap(request));
}

std::unique_ptr<BusyDialog> QmlDialogPort::busy(QString text) {
  const int id = host_.newDialogId();
  host_.requestDialog(id, QStringLiteral("busy"), {{QStringLiteral("text"), text}});
  // The caller must keep the handle while the work runs, since dropping it closes the dialog at
  // once.
  return std::make_unique<HostBusyDialog>(host_, id);
}

#include "qml_dialog_port.moc"
